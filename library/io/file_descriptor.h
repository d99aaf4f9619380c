#pragma once

// The one owner of an open file descriptor, and the loops that read or write until a transfer is
// done: the system may move fewer bytes than asked (an interrupting signal, a pipe), and what is
// left is moved on.

#include <cstddef>
#include <cstdint>
#include <string>

namespace lib::io {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { close(); }

    int get() const { return fd; }
    bool is_open() const { return fd >= 0; }

    // Closes now; the result of close(2), 0 when nothing was open.
    int close();

private:
    int fd;
};

// What a transfer moved, and the error that ended it early (0 when none: all bytes moved, or a read
// met the end of the file).
struct Transfer {
    std::size_t done = 0;
    int error = 0;
};

// Reads until count bytes are in or the file ends; from the current position, or from offset on
// without moving it.
Transfer read_fully(int fd, void* bytes, std::size_t count);
Transfer read_fully_at(int fd, void* bytes, std::size_t count, std::int64_t offset);
// read_fully_at for bytes that must all be there: 0 when all count bytes were read, else the error
// that stopped the read (EIO when the file ended first).
int read_all_at(int fd, void* bytes, std::size_t count, std::int64_t offset);

// Writes all count bytes at the current position, or from offset on without moving it. A write that
// takes nothing counts as a full disk (ENOSPC).
Transfer write_fully(int fd, const void* bytes, std::size_t count);
Transfer write_fully_at(int fd, const void* bytes, std::size_t count, std::int64_t offset);

// Flushes the folder's entries (names made, renamed or removed in it) to the disk; an empty folder
// is the current one. Nothing when the folder cannot be opened: the entries then reach the disk with
// the system's own flush.
void sync_folder(const std::string& folder);

} // namespace lib::io
