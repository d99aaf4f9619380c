/*
 * Takes the exclusive lock on the file beside the work folder, turns each lock outcome into an
 * exception, and keeps the lock for the object's lifetime.
 */
#include "pipeline/run_lock.h"

#include <fcntl.h>

RunLock::RunLock(const std::string& work_folder, std::chrono::milliseconds wait) {
    const auto path = work_folder + ".lock";
    lib::io::LockResult result;
    // With O_NOFOLLOW a link at the lock path makes the open fail, reported as unopened; O_CREAT
    // makes the file on the first run.
    lock = lib::io::HeldLock::take(path, O_RDWR | O_CREAT | O_NOFOLLOW, lib::io::LockKind::exclusive,
                                   lib::io::LockWait{wait}, result);
    switch (result.outcome) {
    case lib::io::LockResult::Outcome::held:
        return;
    case lib::io::LockResult::Outcome::unopened:
        throw std::runtime_error("Не удалось создать файл блокировки " + path + ": " + result.reason());
    case lib::io::LockResult::Outcome::busy:
        throw RunLockBusy("Распаковка уже идёт в другой программе (рабочая папка " + work_folder +
                          " занята, файл блокировки " + path + ")");
    default:
        throw std::runtime_error("Не удалось заблокировать файл " + path + ": " + result.reason());
    }
}
