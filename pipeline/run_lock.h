#pragma once

// One extraction run at a time per work folder. A run holds this lock from before it loads the
// registry until after it has saved it, so that two programs sharing a state folder (the desktop
// program, a scheduled talvex2-unpack, a watcher) never empty each other's work folder, never
// merge into the same well at once and never lose each other's registry entries.
//
// The lock is an exclusive lock on the file "<work folder>.lock" beside the work folder (the work
// folder itself is emptied by every run). The operating system releases it when its holder ends,
// so a killed run never leaves it taken.

#include "library/io/held_lock.h"

#include <chrono>
#include <stdexcept>
#include <string>

// Another run holds the work folder. what() names the folder.
class RunLockBusy : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RunLock {
public:
    // How long a second run waits for the first before it gives up.
    static constexpr std::chrono::milliseconds k_default_wait{3000};

    // Takes the lock of work_folder (given without its trailing '/'), waiting up to `wait`.
    // Throws RunLockBusy when another run still holds it, std::runtime_error when the lock file
    // cannot be made; both messages name the file.
    explicit RunLock(const std::string& work_folder, std::chrono::milliseconds wait = k_default_wait);

private:
    lib::io::HeldLock lock;
};
