#pragma once

// The operating system's file for the binary file streams: opened with retries, optionally with an
// exclusive lock over the whole file, written all-or-nothing.
//
// Opening is tried 20 times, 100 ms apart; a missing file (or a missing folder on its path) fails at
// once. The lock is an open-file-description lock (lib::io::lock_range) over the whole file, including
// anything appended later; it is advisory, so it keeps out only the processes that lock too. A file
// opened for reading takes a shared (read) lock, which keeps out every writer that locks but lets
// other readers in, since a write lock needs a file open for writing. Other processes that do not lock
// may read and write the file at any time: there are no share modes on this system.
//
// A writer announces that it waits: it first takes an exclusive lock on one byte far beyond any
// file's end (the intent byte), then the lock of the file. A reader takes the intent byte shared for
// the moment it takes its own lock, so a waiting writer keeps new readers out, and a reader that holds
// the file in slices (unlock, then lock again) lets a waiting writer in between two slices instead of
// starving it.

#include "library/io/file_descriptor.h"
#include "library/io/held_lock.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace lib::io {

enum class OpenMode : std::int32_t {
    read = 1,   // the file must exist
    create = 2, // created, or emptied when it exists
    append = 3, // created when missing; the position is set to its end
};

class OSFile {
public:
    OSFile() = default;
    OSFile(const OSFile&) = delete;
    OSFile& operator=(const OSFile&) = delete;
    ~OSFile() { close(); }

    // Closes whatever is open, then opens path. Throws std::runtime_error "Файл не найден!" at once
    // for a missing file in read mode, "Невозможно открыть файл!" after 20 failed attempts and, when
    // the lock is not had, "Невозможно заблокировать файл!" (busy: still held when the wait ended) or
    // "Невозможно заблокировать файл! <path>: <reason>" (the run asked to end, or the system's refusal);
    // the file then stays open and unlocked. A reader waits about 2 s for the lock; a writer waits for
    // readers without a limit, so that reading never makes a merge fail (a merge gives the wait of
    // its run, which ends when the run is asked to end). A file opened in create mode is emptied only after
    // the lock is held, so a file that another process is still using keeps its content when the lock fails.
    void open(const std::string& path, OpenMode mode, bool lock);
    // The same, locked, waiting for the lock as wait says.
    void open(const std::string& path, OpenMode mode, const LockWait& wait);

    // Releases the lock, closes the file. Does nothing when no file is open.
    void close();

    // For a reader that holds the lock in slices: releases the lock, keeping the file open; takes it
    // again as open does, waiting as wait says (the errors of open).
    void unlock();
    void lock(const LockWait& wait);

    // Writes all count bytes at the current position. Throws std::runtime_error
    // "Попытка записи в файл с дескриптором 0xFFFFFFFF!" when no file is open and
    // "Невозможно записать в файл! <path>: <the system's reason>" when the bytes cannot all be written.
    void write(const void* bytes, std::size_t count);

    // Makes what was written reach the disk. Throws as write does when it cannot.
    void sync();

    // Reads up to count bytes from offset on, without moving the position. Returns the bytes read:
    // fewer than count only where the file ends (0 at or past its end). Throws std::runtime_error
    // "Невозможно прочитать файл!" when the system cannot read it.
    std::size_t read_at(void* bytes, std::size_t count, std::int64_t offset) const;

    // Moves the position by distance: origin 1 from the end, 2 from the current position, any other
    // value from the beginning. Returns the new position; -1 on failure.
    std::int64_t seek(std::int64_t distance, std::int32_t origin);

    // The file size; -1 when it cannot be had.
    std::int64_t size() const;

    // The file descriptor, -1 when no file is open.
    int handle() const { return file.get(); }
    bool locked() const { return is_locked; }

private:
    void open_file(const std::string& path, OpenMode mode);
    void finish_open(OpenMode mode);
    [[noreturn]] void throw_write_error(int error) const;

    FileDescriptor file;
    std::string file_path; // of the file last opened, for the messages
    bool is_locked = false;
    bool is_writer = false;
};

} // namespace lib::io
