// The packages of talvex2's command line as QCommandLineParser reads it.

#include "app/package_arguments.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace {

TEST(PackageArguments, PackagesAbsoluteAfterTheEndOfOptionsTooAndUnknownOptionsRefused) {
    // Relative packages are expected to be joined to the current folder with a slash, so "p.zreg"
    // becomes here + "p.zreg". Absolute ones such as "/in/q.zreg" pass as they are, and an empty
    // argument is dropped.
    const auto here = std::filesystem::current_path().string() + "/";
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> packages;
        std::string error;
    } cases[] = {
        {{"talvex2"}, {}, ""},
        {{"talvex2", "p.zreg", "/in/q.7z_reg"}, {here + "p.zreg", "/in/q.7z_reg"}, ""},
        {{"talvex2", "", "/in/q.zreg"}, {"/in/q.zreg"}, ""},
        {{"talvex2", "--", "-p.zreg", "--q.zreg"}, {here + "-p.zreg", here + "--q.zreg"}, ""},
        {{"talvex2", "/in/-p.zreg"}, {"/in/-p.zreg"}, ""},
        {{"talvex2", "--bogus", "p.zreg"}, {}, "неизвестный параметр --bogus"},
        {{"talvex2", "-x"}, {}, "неизвестный параметр -x"},
        {{"talvex2", "-p.zreg"}, {}, "неизвестный параметр -p"},
    };
    // Each case either returns its packages, and then its expected error must be empty, or throws
    // invalid_argument with exactly the expected text. A case that should throw but returns fails
    // at the empty-error check.
    for (const auto& c : cases) {
        // The last argument names the case in any failure message.
        SCOPED_TRACE(c.arguments.back());
        try {
            EXPECT_EQ(package_arguments(c.arguments), c.packages);
            EXPECT_EQ("", c.error);
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), c.error);
        }
    }
}

} // namespace
