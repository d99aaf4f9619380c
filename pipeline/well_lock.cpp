#include "pipeline/well_lock.h"

#include "realtime/file_storage.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>

namespace {

[[noreturn]] void fail(const std::string& well_folder, int error) {
    throw std::runtime_error("Не удалось заблокировать папку скважины " + well_folder + ": " +
                             std::strerror(error) + " (файл .nolocking в ней отключает блокировку)");
}

} // namespace

WellLock::WellLock(const std::string& well_folder) {
    if (FileStorage::locking_disabled(well_folder + "/"))
        return;
    folder = lib::io::FileDescriptor(::open(well_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A well folder that could not be made holds nothing to keep apart: each merge into it fails
    // and is reported on its own.
    if (!folder.is_open() && errno != ENOENT && errno != ENOTDIR)
        fail(well_folder, errno);
    if (!folder.is_open())
        return;
    while (flock(folder.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            fail(well_folder, errno);
    }
}
