#include "cli/status_command.h"

#include "cli/watch_status.h"
#include "pipeline/files_data_storage.h"

#include <cstdio>
#include <stdexcept>

namespace {

// While the watcher runs, what needs a look adds up, as the exit status of a single run does.
constexpr int k_healthy = 0;
constexpr int k_packages_failed = 1;
constexpr int k_no_status = 2;
constexpr int k_not_watching = 3;
constexpr int k_damaged_well_files = 4;
constexpr int k_folders_failing = 8; // a share that hangs or has died cannot be looked through

} // namespace

int print_watch_status(const std::string& status_file, bool json) {
    WatchStatus status;
    try {
        status = read_watch_status(status_file);
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "talvex2-unpack: %s\n", error.what());
        return k_no_status;
    }
    FilesDataStorage registry;
    registry.load(status.registry_file);
    std::erase_if(status.failed, [&](const WatchStatus::Failed& failed) {
        return no_longer_there(failed.package) || registered_as_it_is(registry, failed.package);
    });
    drop_removed_originals(status);
    const bool running = watcher_running(status);
    std::fputs((json ? status_json(status, running) : status_text(status, running)).c_str(), stdout);
    if (!running)
        return k_not_watching;
    return (status.failed.empty() ? k_healthy : k_packages_failed) +
           (status.damaged.empty() ? k_healthy : k_damaged_well_files) +
           (status.failing.empty() ? k_healthy : k_folders_failing);
}
