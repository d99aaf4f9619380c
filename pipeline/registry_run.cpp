/*
 * Wraps one job in loading and saving the registry; the lock parameter only requires that the
 * caller holds a run lock.
 */
#include "pipeline/registry_run.h"

#include "library/durable_file.h"
#include "pipeline/files_data_storage.h"
#include "pipeline/run_lock.h"

std::string run_with_registry(const RunLock&, const std::string& registry_file,
                              const std::function<void(FilesDataStorage& registry)>& job) {
    lib::remove_stale_temporaries(registry_file); // left by a killed run, under this lock
    FilesDataStorage registry;
    registry.load(registry_file);
    // When job throws, the save below is skipped.
    job(registry);
    std::string reason;
    return registry.save(registry_file, &reason) ? std::string() : reason;
}
