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

// A reader's wait at open, as before readers held their lock in slices: writers then held the lock
// only briefly.
constexpr LockWait k_reader_wait{std::chrono::milliseconds(2000)};
// The file's own lock, and the writer's intent byte beyond the end of any file.
constexpr ByteRange k_whole_file{0, std::int64_t{1} << 62};
constexpr ByteRange k_intent{std::int64_t{1} << 62, 1};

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
    if (!lock) {
        open_file(path, mode);
        finish_open(mode);
        return;
    }
    open(path, mode, mode == OpenMode::read ? k_reader_wait : LockWait{});
}

void OSFile::open(const std::string& path, OpenMode mode, const LockWait& wait) {
    open_file(path, mode);
    lock(wait);
    finish_open(mode);
}

void OSFile::open_file(const std::string& path, OpenMode mode) {
    close();
    file_path = path;
    is_writer = mode != OpenMode::read;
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
}

void OSFile::finish_open(OpenMode mode) {
    if (mode == OpenMode::create && ftruncate(file.get(), 0) != 0) {
        close();
        throw std::runtime_error("Невозможно открыть файл!");
    }
    if (mode == OpenMode::append) {
        lseek(file.get(), 0, SEEK_END);
    }
}

void OSFile::lock(const LockWait& wait) {
    const auto kind = is_writer ? LockKind::exclusive : LockKind::shared;
    auto result = lock_range(file.get(), k_intent, kind, wait);
    if (result.held()) {
        result = lock_range(file.get(), k_whole_file, kind, wait);
        // A writer keeps its intent until it is done; a reader lets the next writer announce itself.
        if (!result.held() || !is_writer) {
            unlock_range(file.get(), k_intent);
        }
    }
    if (result.outcome == LockResult::Outcome::busy) {
        throw std::runtime_error("Невозможно заблокировать файл!");
    }
    if (!result.held()) {
        throw std::runtime_error("Невозможно заблокировать файл! " + file_path + ": " + result.reason());
    }
    is_locked = true;
}

void OSFile::unlock() {
    unlock_range(file.get(), {});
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
