/*
 * Maps a whole file read-only and reads items from it in order: each complete item moves the read
 * position past itself, and reaching the mapped size ends reading.
 */
#include "library/mapped_file.h"

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace lib {

bool mapped_file_base::open(const char* path) {
    if (view != nullptr) {
        return false;
    }
    file = io::FileDescriptor(::open(path, O_RDONLY | O_CLOEXEC));
    if (!file.is_open()) {
        return false;
    }
    struct stat status {};
    if (fstat(file.get(), &status) == 0 && status.st_size > 0) {
        mapped_size = static_cast<std::uint32_t>(status.st_size);
        void* mapped = mmap(nullptr, mapped_size, PROT_READ, MAP_SHARED, file.get(), 0);
        view = mapped == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(mapped);
    }
    // Also reached for an empty file or a failed fstat; close releases the descriptor.
    if (view == nullptr) {
        close();
        return false;
    }
    return true;
}

void mapped_file_base::close() {
    if (view != nullptr) {
        munmap(view, mapped_size);
        view = nullptr;
    }
    file.close();
    mapped_size = 0;
}

bool mapped_file::open(const std::string& path) {
    if (!mapped_file_base::open(path.c_str())) {
        return false;
    }
    read_at = 0;
    at_end = false;
    return true;
}

void mapped_file::read(std::int32_t& value) {
    // A value needs four bytes left; with three left the target and the position stay unchanged.
    if (!good() || size() - read_at < sizeof value) {
        return;
    }
    std::memcpy(&value, data() + read_at, sizeof value);
    read_at += sizeof value;
    at_end = read_at >= size();
}

void mapped_file::read(std::string& value) {
    if (!good()) {
        return;
    }
    const auto* first = reinterpret_cast<const char*>(data()) + read_at;
    // Searches only the bytes left, so a string whose 0 is missing before the end is not read.
    const auto* zero = static_cast<const char*>(std::memchr(first, 0, size() - read_at));
    if (zero == nullptr) {
        return;
    }
    value.assign(first, zero);
    // The +1 steps over the 0: a two-letter string at offset 0 leaves the position at 3.
    read_at += static_cast<std::uint32_t>(zero - first) + 1;
    at_end = read_at >= size();
}

} // namespace lib
