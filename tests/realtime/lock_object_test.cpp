#include "library/lock_object.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The user's runtime folder, where the lock files go, set to folder while this lives.
class RuntimeFolder {
public:
    explicit RuntimeFolder(const std::string& folder) {
        if (const char* previous = std::getenv("XDG_RUNTIME_DIR"))
            saved = previous;
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    ~RuntimeFolder() {
        if (saved)
            setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

private:
    std::optional<std::string> saved;
};

TEST(LockObject, NamedLockKeepsOtherProcessOut) {
    const TempFolder folder;
    const RuntimeFolder runtime(folder.path());
    lib::lock_object held("talvex-test-lock");
    ASSERT_TRUE(held.valid());
    held.lock();
    const pid_t child = fork();
    if (child == 0) {
        // The child's own lock of the same name must wait; it reports whether it got in at once.
        lib::lock_object same("talvex-test-lock");
        alarm(1);
        same.lock();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the second process took a lock that was held";
    held.unlock();
}

TEST(LockObject, LockThatCannotBeMadeDoesNothing) {
    const RuntimeFolder runtime("/nonexistent/folder");
    lib::lock_object lock("talvex-test-lock");
    EXPECT_FALSE(lock.valid());
    lock.lock();
    lock.unlock();
}

} // namespace
