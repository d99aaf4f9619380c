#include "library/program_start.h"
#include "tests/support/comma_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Numbers follow the C locale; the names the user sees are still sorted by the user's.
TEST(ProgramStart, NumbersArePlainAndCollationStaysTheUsers) {
    const CommaDecimalLocale locale;
    if (!locale.active)
        GTEST_SKIP() << "no locale with a decimal comma can be had here";
    lib::use_plain_numbers();
    EXPECT_EQ(std::string(std::localeconv()->decimal_point), ".");
    EXPECT_EQ(std::string(std::setlocale(LC_COLLATE, nullptr)), comma_decimal_locale());
}

// A program started with its standard descriptors closed gets /dev/null on them, and the next file
// it opens takes another descriptor.
TEST(ProgramStart, ClosedStandardDescriptorsGetTheNullDevice) {
    const pid_t child = fork();
    if (child == 0) {
        close(0);
        close(2);
        lib::open_standard_descriptors();
        struct stat info {};
        bool null = true;
        for (int fd : {0, 2})
            null = null && fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == makedev(1, 3);
        const int next = open("/proc/self/cmdline", O_RDONLY);
        _exit(null && next > 2 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
