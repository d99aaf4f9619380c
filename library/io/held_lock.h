#pragma once

// The one way this system takes a lock on a file or a folder, and waits for it.
//
// Two kinds of lock of the operating system are used, both advisory (they keep out only those who
// lock too) and both released by the system when their holder ends, so a killed program never
// leaves one taken:
//   - a lock on the whole file or folder (flock): the run lock, the well lock on a well's folder,
//     the hand-over file; a folder can carry only this kind;
//   - a lock on a byte range of an open file description (OFD lock): the well files, where readers
//     hold the lock in slices and a writer must be able to announce that it waits (see OSFile).
//
// A wait is tried again every few milliseconds until the lock is had, the limit has passed, or the
// stop request holds true: an extraction run asked to end (by SIGTERM, Ctrl+C or the desktop's stop)
// hands its stop request down to every wait of its merges.

#include "library/io/file_descriptor.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

namespace lib::io {

enum class LockKind { shared, exclusive };

// How long a lock is waited for: up to limit, and not after *stop holds true.
struct LockWait {
    static constexpr std::chrono::milliseconds k_unlimited = std::chrono::milliseconds::max();

    std::chrono::milliseconds limit = k_unlimited;
    const std::atomic<bool>* stop = nullptr;
};

// How taking a lock ended: held; busy (still held by another when the limit passed); stopped (the
// stop request came first); failed (the system refused the lock itself, error says why); unopened
// (the file or folder could not be opened, error says why).
struct LockResult {
    enum class Outcome { held, busy, stopped, failed, unopened } outcome = Outcome::held;
    int error = 0;

    bool held() const { return outcome == Outcome::held; }
    // The reason for a message: "занят другой программой", "программа завершается" or the system's.
    std::string reason() const;
};

// A range of bytes of a file; length 0 reaches to the end of the file, however far it grows.
struct ByteRange {
    std::int64_t start = 0;
    std::int64_t length = 0;
};

// Locks the whole file or folder fd (flock), waiting as wait says.
LockResult lock_whole(int fd, LockKind kind, const LockWait& wait);
// Locks range of the open file description fd (an OFD lock; a shared lock needs fd open for
// reading, an exclusive one for writing), waiting as wait says.
LockResult lock_range(int fd, ByteRange range, LockKind kind, const LockWait& wait);
// Releases the OFD locks fd holds within range.
void unlock_range(int fd, ByteRange range);

// A file or folder opened and held locked as a whole until this object ends (or is moved from).
class HeldLock {
public:
    HeldLock() = default;

    // Opens path with the open(2) flags given (O_CLOEXEC is added; O_CREAT makes it with mode 0600)
    // and takes the lock, waiting as wait says. result tells how it ended; the object holds the
    // open file or folder only when the lock was had.
    static HeldLock take(const std::string& path, int flags, LockKind kind, const LockWait& wait,
                         LockResult& result);

    bool held() const { return file.is_open(); }
    int fd() const { return file.get(); }

private:
    explicit HeldLock(FileDescriptor file) : file(std::move(file)) {}

    FileDescriptor file;
};

} // namespace lib::io
