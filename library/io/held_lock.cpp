/*
 * Takes whole-file flock locks and byte-range OFD locks without blocking. One shared loop retries
 * every k_retry_interval until the lock is had, the limit passes or the stop flag is set.
 * HeldLock::take opens the path first and keeps the descriptor only when the lock was won.
 */
#include "library/io/held_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>

namespace lib::io {

namespace {

// Short enough that a reader's slice (see InputMappedFile) ends a writer's wait at once, long enough
// that a wait costs nothing.
constexpr auto k_retry_interval = std::chrono::milliseconds(10);

// Tries try_once until it gives anything but EWOULDBLOCK/EAGAIN/EACCES (a lock held by another) or
// EINTR, as wait says.
template <class TryOnce> LockResult wait_for(const LockWait& wait, TryOnce try_once) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (try_once()) {
            return {};
        }
        // errno is saved at once, before the later checks and the sleep can change it; a busy
        // result carries this last contention error.
        const int error = errno;
        if (error != EWOULDBLOCK && error != EAGAIN && error != EACCES && error != EINTR) {
            return {LockResult::Outcome::failed, error};
        }
        // The stop flag is looked at only after a failed try, so a lock that is free on the first
        // try is taken even when stop is already set.
        if (wait.stop != nullptr && *wait.stop) {
            return {LockResult::Outcome::stopped, 0};
        }
        // With a limit of 0, one try is made, and a lock held by another gives busy at once.
        if (wait.limit != LockWait::k_unlimited && std::chrono::steady_clock::now() - start >= wait.limit) {
            return {LockResult::Outcome::busy, error};
        }
        std::this_thread::sleep_for(k_retry_interval);
    }
}

} // namespace

std::string LockResult::reason() const {
    switch (outcome) {
    case Outcome::held:
        return {};
    case Outcome::busy:
        return "занят другой программой";
    case Outcome::stopped:
        return "программа завершается";
    default:
        return std::strerror(error);
    }
}

LockResult lock_whole(int fd, LockKind kind, const LockWait& wait) {
    const int operation = (kind == LockKind::shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    return wait_for(wait, [&] { return flock(fd, operation) == 0; });
}

LockResult lock_range(int fd, ByteRange range, LockKind kind, const LockWait& wait) {
    struct flock lock {};
    lock.l_type = kind == LockKind::shared ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = range.start;
    lock.l_len = range.length;
    // F_OFD_SETLK never blocks; the waiting comes from the retry loop. An OFD lock belongs to the
    // open file description, so two separate opens in one process still exclude each other.
    return wait_for(wait, [&] { return fcntl(fd, F_OFD_SETLK, &lock) == 0; });
}

void unlock_range(int fd, ByteRange range) {
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = range.start;
    lock.l_len = range.length;
    fcntl(fd, F_OFD_SETLK, &lock);
}

HeldLock HeldLock::take(const std::string& path, int flags, LockKind kind, const LockWait& wait,
                        LockResult& result) {
    FileDescriptor file(::open(path.c_str(), flags | O_CLOEXEC, 0600));
    if (!file.is_open()) {
        result = {LockResult::Outcome::unopened, errno};
        return {};
    }
    result = lock_whole(file.get(), kind, wait);
    // On failure an empty HeldLock is returned, and file closes its descriptor as it goes out of
    // scope here.
    return result.held() ? HeldLock(std::move(file)) : HeldLock();
}

} // namespace lib::io
