#include "library/io/os_file.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace lib::io {

namespace {

constexpr int k_attempts = 20;
constexpr auto k_pause = std::chrono::milliseconds(100);

int open_flags(OpenMode mode) {
    // Create mode empties the file only once the lock is held (see open), so no O_TRUNC here.
    return mode == OpenMode::read ? O_RDONLY : O_WRONLY | O_CREAT;
}

// A missing file, or a path through a missing folder or through something that is not a folder.
bool not_found(int error) {
    return error == ENOENT || error == ENOTDIR;
}

} // namespace

void OSFile::open(const std::string& path, OpenMode mode, bool lock) {
    close();
    file_path = path;
    for (int attempt = 0;; ++attempt) {
        file = FileDescriptor(::open(path.c_str(), open_flags(mode) | O_CLOEXEC, 0666));
        if (file.is_open()) {
            break;
        }
        if (attempt == k_attempts - 1) {
            throw std::runtime_error("Невозможно открыть файл!");
        }
        if (not_found(errno)) {
            throw std::runtime_error("Файл не найден!");
        }
        std::this_thread::sleep_for(k_pause);
    }
    posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    if (lock) {
        this->lock(mode != OpenMode::read);
    }
    if (mode == OpenMode::create && ftruncate(file.get(), 0) != 0) {
        close();
        throw std::runtime_error("Невозможно открыть файл!");
    }
    if (mode == OpenMode::append) {
        lseek(file.get(), 0, SEEK_END);
    }
}

void OSFile::lock(bool exclusive) {
    struct flock range {};
    range.l_type = exclusive ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0; // to the end of the file, however far it grows
    for (int attempt = 0; attempt < k_attempts; ++attempt) {
        if (fcntl(file.get(), F_OFD_SETLK, &range) == 0) {
            is_locked = true;
            return;
        }
        std::this_thread::sleep_for(k_pause);
    }
    throw std::runtime_error("Невозможно заблокировать файл!");
}

void OSFile::unlock() {
    struct flock range {};
    range.l_type = F_UNLCK;
    range.l_whence = SEEK_SET;
    fcntl(file.get(), F_OFD_SETLK, &range);
    is_locked = false;
}

void OSFile::close() {
    if (is_locked) {
        unlock();
    }
    file.close();
}

void OSFile::write(const void* bytes, std::size_t count) {
    if (!file.is_open()) {
        throw std::runtime_error("Попытка записи в файл с дескриптором 0xFFFFFFFF!");
    }
    // A write that takes nothing or fails means a full disk or a broken file.
    if (const int error = write_fully(file.get(), bytes, count).error; error != 0) {
        throw_write_error(error);
    }
}

void OSFile::sync() {
    if (!file.is_open()) {
        throw std::runtime_error("Попытка записи в файл с дескриптором 0xFFFFFFFF!");
    }
    if (fsync(file.get()) != 0) {
        throw_write_error(errno);
    }
}

void OSFile::throw_write_error(int error) const {
    throw std::runtime_error("Невозможно записать в файл! " + file_path + ": " + std::strerror(error));
}

std::size_t OSFile::read_at(void* bytes, std::size_t count, std::int64_t offset) const {
    const Transfer read = read_fully_at(file.get(), bytes, count, offset);
    if (read.error != 0) {
        throw std::runtime_error("Невозможно прочитать файл!");
    }
    return read.done;
}

std::int64_t OSFile::seek(std::int64_t distance, std::int32_t origin) {
    const int whence = origin == 1 ? SEEK_END : origin == 2 ? SEEK_CUR : SEEK_SET;
    return lseek(file.get(), distance, whence);
}

std::int64_t OSFile::size() const {
    struct stat status {};
    if (fstat(file.get(), &status) != 0) {
        return -1;
    }
    return status.st_size;
}

} // namespace lib::io
