/*
 * Wraps a read-only descriptor with a size and a position. If open or fstat fails, the descriptor
 * is closed and size stays 0, so remaining() is 0 and read() returns 0.
 */
#include "codecs/rzip/package_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rzip {

PackageStream::PackageStream(const std::string& path) : file(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat info {};
    if (!file.is_open() || ::fstat(file.get(), &info) != 0) {
        file.close();
        return;
    }
    size = info.st_size;
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

std::size_t PackageStream::read(void* destination, std::size_t count) {
    const std::size_t done = file.is_open() ? lib::io::read_fully(file.get(), destination, count).done : 0;
    // The position advances only by the bytes actually read, so remaining() stays true after a
    // short read.
    position += static_cast<std::int64_t>(done);
    return done;
}

void PackageStream::seek(std::int64_t offset) {
    // A failed lseek leaves the position unchanged.
    if (file.is_open() && ::lseek(file.get(), offset, SEEK_SET) >= 0)
        position = offset;
}

} // namespace rzip
