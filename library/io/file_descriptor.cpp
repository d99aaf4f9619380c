/*
 * Gives a file descriptor one owner that closes it once, and turns the system's partial reads and
 * writes into complete transfers. Each public read or write wraps one step around read(2),
 * pread(2), write(2) or pwrite(2) and hands it to one retry loop, which moves on by what each step
 * moved.
 */
#include "library/io/file_descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace lib::io {

namespace {

// Calls step(offset into the bytes, bytes left) until count bytes are moved; step gives what
// read(2) or write(2) gives. A step that moves nothing ends a read (the end of the file) and fails
// a write.
template <class Step> Transfer transfer(std::size_t count, bool reading, Step step) {
    Transfer result;
    while (result.done < count) {
        const ssize_t moved = step(result.done, count - result.done);
        if (moved > 0) {
            result.done += static_cast<std::size_t>(moved);
        } else if (moved == 0) {
            // Retrying a write that took nothing could loop forever, so it stops and is reported
            // as ENOSPC; for a read, zero bytes is the end of the file and no error.
            if (!reading)
                result.error = ENOSPC;
            break;
        } else if (errno != EINTR) {
            result.error = errno;
            break;
        }
    }
    return result;
}

} // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        // What this object already holds is closed before taking over, so it is not leaked; the
        // self check keeps it from closing its own descriptor.
        close();
        fd = other.fd;
        other.fd = -1;
    }
    return *this;
}

int FileDescriptor::close() {
    const int result = fd >= 0 ? ::close(fd) : 0;
    fd = -1;
    return result;
}

Transfer read_fully(int fd, void* bytes, std::size_t count) {
    auto* out = static_cast<char*>(bytes);
    return transfer(count, true,
                    [&](std::size_t done, std::size_t left) { return ::read(fd, out + done, left); });
}

Transfer read_fully_at(int fd, void* bytes, std::size_t count, std::int64_t offset) {
    auto* out = static_cast<char*>(bytes);
    return transfer(count, true, [&](std::size_t done, std::size_t left) {
        // The offset grows with done, so each retry resumes where the last partial pread stopped,
        // while the file position stays where it was.
        return ::pread(fd, out + done, left, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    });
}

int read_all_at(int fd, void* bytes, std::size_t count, std::int64_t offset) {
    const auto read = read_fully_at(fd, bytes, count, offset);
    // Example: a 100-byte request that meets the end of the file after 60 bytes ends with done 60
    // and error 0, so EIO is returned.
    return read.done == count ? 0 : read.error != 0 ? read.error : EIO;
}

Transfer write_fully(int fd, const void* bytes, std::size_t count) {
    const auto* in = static_cast<const char*>(bytes);
    return transfer(count, false,
                    [&](std::size_t done, std::size_t left) { return ::write(fd, in + done, left); });
}

Transfer write_fully_at(int fd, const void* bytes, std::size_t count, std::int64_t offset) {
    const auto* in = static_cast<const char*>(bytes);
    return transfer(count, false, [&](std::size_t done, std::size_t left) {
        return ::pwrite(fd, in + done, left, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    });
}

void sync_folder(const std::string& folder) {
    const FileDescriptor entries(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (entries.is_open())
        fsync(entries.get());
}

} // namespace lib::io
