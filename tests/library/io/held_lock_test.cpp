// The one locking primitive: how a wait for a lock held by another ends (the limit passes, the run is
// asked to end, the holder lets go), for files and folders alike.

#include "library/io/held_lock.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <thread>

namespace {

using lib::io::HeldLock;
using lib::io::LockKind;
using lib::io::LockResult;
using lib::io::LockWait;
using namespace std::chrono_literals;
using Outcome = LockResult::Outcome;

// One way a wait for a held lock can go: the kind of path, how long the contender may wait, what
// the other thread does after 150 ms, and the outcome expected.
struct WaitCase {
    const char* name;
    bool folder;
    std::chrono::milliseconds limit;
    bool stop_after_a_while; // the run is asked to end while it waits
    bool holder_lets_go;     // the holder releases the lock while the other waits
    Outcome outcome;
};

class HeldLockWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(HeldLockWait, EndsAsTheWaitSays) {
    const auto& param = GetParam();
    TempFolder folder;
    // A folder case locks a fresh folder, and a file case locks an empty file.
    const auto path = param.folder ? folder.path() + "well" : folder.write("work.lock", "");
    if (param.folder)
        std::filesystem::create_directory(path);
    // Files are opened read-write for locking, folders read-only as directories.
    const int flags = param.folder ? O_RDONLY | O_DIRECTORY : O_RDWR;

    LockResult result;
    // LockWait{0ms} does not wait, and the exclusive lock is taken while nobody else holds it.
    auto holder = HeldLock::take(path, flags, LockKind::exclusive, LockWait{0ms}, result);
    ASSERT_TRUE(result.held()) << result.reason();

    std::atomic<bool> stop = false;
    // After 150 ms the thread either sets stop or drops the holder's lock by assigning an empty
    // HeldLock. Until then the contender's shared request conflicts with the exclusive lock.
    std::thread other([&] {
        std::this_thread::sleep_for(150ms);
        if (param.stop_after_a_while)
            stop = true;
        if (param.holder_lets_go)
            holder = HeldLock();
    });
    LockResult waited;
    // The 0 ms and 50 ms limits end busy before the thread acts; an unlimited wait ends only
    // through stop or release.
    const auto contender =
        HeldLock::take(path, flags, LockKind::shared, LockWait{param.limit, &stop}, waited);
    other.join();

    EXPECT_EQ(waited.outcome, param.outcome) << waited.reason();
    // The contender holds a lock exactly when the outcome is held.
    EXPECT_EQ(contender.held(), param.outcome == Outcome::held);
}

// The 10 s limit is far longer than the 150 ms before release, so that wait also ends held.
INSTANTIATE_TEST_SUITE_P(
    Waits, HeldLockWait,
    ::testing::Values(WaitCase{"FileBusyAtOnce", false, 0ms, false, false, Outcome::busy},
                      WaitCase{"FolderBusyAfterTheLimit", true, 50ms, false, false, Outcome::busy},
                      WaitCase{"FileWaitWithoutLimitEndsWhenAskedToEnd", false, LockWait::k_unlimited, true,
                               false, Outcome::stopped},
                      WaitCase{"FolderWaitWithoutLimitEndsWhenAskedToEnd", true, LockWait::k_unlimited, true,
                               false, Outcome::stopped},
                      WaitCase{"FileHeldOnceLetGo", false, LockWait::k_unlimited, false, true, Outcome::held},
                      WaitCase{"FolderHeldOnceLetGo", true, 10s, false, true, Outcome::held}),
    [](const auto& info) { return std::string(info.param.name); });

// Two shared locks on one file are both held at once. A path that does not exist ends unopened
// with ENOENT and holds nothing.
TEST(HeldLock, SharedLocksShareAndAMissingPathIsNotOpened) {
    TempFolder folder;
    const auto path = folder.write("handover", "");
    LockResult first;
    LockResult second;
    const auto a = HeldLock::take(path, O_RDONLY, LockKind::shared, LockWait{0ms}, first);
    const auto b = HeldLock::take(path, O_RDONLY, LockKind::shared, LockWait{0ms}, second);
    EXPECT_TRUE(first.held() && second.held());

    LockResult missing;
    const auto none = HeldLock::take(folder.path() + "missing", O_RDONLY, LockKind::shared, {}, missing);
    EXPECT_EQ(missing.outcome, Outcome::unopened);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_FALSE(none.held());
}

} // namespace
