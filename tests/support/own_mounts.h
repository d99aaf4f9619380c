#pragma once

// Mounts of a test's own, in a mount namespace of this process that the rest of the system (and
// other tests running meanwhile) neither see nor are disturbed by. Header-only.

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

// Moves this process into a mount namespace of its own; false when the test may not make mounts.
inline bool own_mounts() {
    return geteuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}
