#pragma once

// Keeps every other extraction run out of one well while this one merges a package into it: from
// before the first of the well's files is read until the last replacement is in place. Runs with
// separate work folders or registries may unpack the same packages at the same time; each merge
// then reads what the previous one left, never a file another run is about to replace.
//
// The lock is an exclusive lock on the well's folder itself: a lock on a well file would sit on the
// file that the rename replaces, and a lock file would appear among the well's data. The operating
// system releases it when its holder ends. A well folder holding ".nolocking" (a file system without
// locks) is not locked.

#include "library/io/held_lock.h"

#include <string>

class WellLock {
public:
    // Waits for the lock of well_folder (given without its trailing '/') as wait says; a missing
    // folder is not locked. Throws std::runtime_error naming the folder when it cannot be opened or
    // locked.
    explicit WellLock(const std::string& well_folder, const lib::io::LockWait& wait = {});

private:
    lib::io::HeldLock folder;
};
