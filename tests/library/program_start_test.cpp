#include "library/program_start.h"
#include "tests/support/comma_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fcntl.h>
#include <langinfo.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The locale a program gets with each environment: the user's, but numbers as under "C" and
// characters UTF-8. Each case runs in a child, whose locale the test process does not share.
TEST(ProgramStart, NumbersArePlainCollationStaysTheUsersAndCharactersAreUtf8) {
    const auto russian = comma_decimal_locale();
    if (russian.empty())
        GTEST_SKIP() << "no locale with a decimal comma can be had here";
    struct Case {
        std::string environment;
        std::string collation;
    };
    for (const Case& c : {Case{russian, russian}, Case{"C", "C"}}) {
        SCOPED_TRACE("LC_ALL=" + c.environment);
        const pid_t child = fork();
        if (child == 0) {
            setenv("LC_ALL", c.environment.c_str(), 1);
            lib::use_user_locale();
            const bool plain = std::string(std::localeconv()->decimal_point) == ".";
            const bool users = c.collation == std::setlocale(LC_COLLATE, nullptr);
            const bool utf8 = std::string(nl_langinfo(CODESET)) == "UTF-8";
            _exit((plain ? 0 : 1) | (users ? 0 : 2) | (utf8 ? 0 : 4));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "numbers follow the locale";
        EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "collation is not the user's";
        EXPECT_EQ(WEXITSTATUS(status) & 4, 0) << "characters are not UTF-8";
    }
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
