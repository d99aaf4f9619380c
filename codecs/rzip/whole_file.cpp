/*
 * Writes an entry's bytes to a file in one pass. Every failure becomes WriteFailed, carrying the
 * path and the system's error text.
 */
#include "codecs/rzip/whole_file.h"

#include "codecs/rzip/exception.h"
#include "library/io/file_descriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace rzip {
namespace {

[[noreturn]] void fail_write(const std::string& path, int error) {
    throw WriteFailed("Decompression: can't write file '" + path + "': " + std::strerror(error));
}

} // namespace

void write_whole_file(const std::string& path, std::span<const char> bytes) {
    lib::io::FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    // errno is taken right after open fails, before any other call can change it.
    if (!file.is_open())
        fail_write(path, errno);
    if (const int error = lib::io::write_fully(file.get(), bytes.data(), bytes.size()).error)
        fail_write(path, error);
    if (file.close() != 0) // a full disk may show only here
        fail_write(path, errno);
}

} // namespace rzip
