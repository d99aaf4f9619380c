#include "pipeline/well_lock.h"

#include "realtime/file_storage.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>

WellLock::WellLock(const std::string& well_folder, const lib::io::LockWait& wait) {
    if (FileStorage::locking_disabled(well_folder + "/"))
        return;
    lib::io::LockResult result;
    folder = lib::io::HeldLock::take(well_folder, O_RDONLY | O_DIRECTORY, lib::io::LockKind::exclusive, wait,
                                     result);
    // A well folder that could not be made holds nothing to keep apart: each merge into it fails
    // and is reported on its own.
    if (result.held() || (result.outcome == lib::io::LockResult::Outcome::unopened &&
                          (result.error == ENOENT || result.error == ENOTDIR)))
        return;
    throw std::runtime_error("Не удалось заблокировать папку скважины " + well_folder + ": " +
                             result.reason() + " (файл .nolocking в ней отключает блокировку)");
}
