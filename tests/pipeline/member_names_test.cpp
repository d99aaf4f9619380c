// Member names that the file system cannot take as they are: too long in UTF-8, "." and "..", control
// characters. Every kind of package goes in whole, with such names mended alike.

#include "library/file_names.h"
#include "tests/pipeline/job_fixture.h"
#include "tests/support/archive_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using test_support::ArchiveMember;

// 127 Cyrillic letters: 131 bytes with the extension in Windows-1251, 258 in UTF-8.
std::string long_name() {
    std::string name;
    for (int i = 0; i < 127; ++i)
        name += "ж";
    return name + ".las";
}

// Each package kind gets its own sandbox, so files unpacked from one kind cannot satisfy the
// checks of the next.
TEST(MemberNames, EveryKindTakesLongNamesSkipsDotsAndReplacesControlCharacters) {
    const auto description = well_description("A", "W");
    // The well description places every member under "A/W/". The realtime member shows that
    // records still merge. The other members each carry a name the file system cannot take as it
    // is.
    const std::vector<ArchiveMember> members = {{"inpgti.ini", description.content},
                                                {"x.realtim", realtime_file(time_span(1, 5))},
                                                {long_name(), "long"},
                                                {"a\nb\x1b[2J.rem", "remark"},
                                                {".", "dot"},
                                                {"..", "dots"}};
    // The package name's extension is what tells the job which kind it is reading. write builds
    // that package from the same members.
    const struct {
        const char* what;
        std::string package;
        std::function<void(const std::string&)> write;
    } cases[] = {
        {"rzip", "p.zreg",
         [&](const std::string& path) {
             std::vector<test_support::RzipEntry> entries;
             for (const auto& member : members)
                 entries.push_back({lib::utf8_to_cp1251(member.name), member.data});
             test_support::write_rzip_package(path, entries);
         }},
        {"7-Zip", "p.7z_reg",
         [&](const std::string& path) { test_support::write_7z_archive(path, members); }},
        {"RAR", "p.rar", [&](const std::string& path) { test_support::write_rar_archive(path, members); }},
    };
    // The expected shortened name comes from the same library call. The test itself only demands
    // that it fits in 255 bytes and keeps ".las".
    const auto shortened = lib::fitting_file_name(long_name());
    ASSERT_LE(shortened.size(), 255u);
    ASSERT_TRUE(shortened.ends_with(".las"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JobSandbox sandbox;
        c.write(sandbox.input(c.package));
        const auto& report = sandbox.run_job();

        EXPECT_EQ(sandbox.failed_packages, 0);
        EXPECT_EQ(record_times(sandbox.data("A/W/x.realtim")), time_span(1, 5));
        EXPECT_EQ(read_file(sandbox.data("A/W/" + shortened)), "long");
        // Both the newline and the escape byte become '_', so "a\nb\x1b[2J.rem" turns into
        // "a_b_[2J.rem". The printable rest stays.
        EXPECT_EQ(read_file(sandbox.data("A/W/a_b_[2J.rem")), "remark");
        EXPECT_TRUE(std::any_of(report.begin(), report.end(), [&](const std::string& line) {
            return line.find(shortened) != std::string::npos;
        })) << "the report says the long name was shortened";
        FileData ignored;
        // Despite the mended names, the package must count as handled, with its entry in the
        // registry.
        EXPECT_TRUE(sandbox.registry.find(sandbox.input(c.package), ignored));
    }
}

TEST(MemberNames, ShortenedNamesKeepTheirExtensionAndStayApart) {
    // Each name is 305 bytes. The two ".las" names share their first 300 bytes, so the check after
    // sorting shows that shortening still keeps them apart.
    const auto start = std::string(300, 'a');
    const struct {
        std::string name;
        std::string expected_end;
    } cases[] = {
        {start + "1.las", ".las"},
        {start + "2.las", ".las"},
        {start + "." + std::string(40, 'e'), ""}, // an extension too long to be one
    };
    std::vector<std::string> names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        const auto name = lib::fitting_file_name(c.name);
        EXPECT_LE(name.size(), 255u);
        EXPECT_TRUE(name.ends_with(c.expected_end));
        EXPECT_EQ(name.substr(0, 100), c.name.substr(0, 100));
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    EXPECT_EQ(lib::fitting_file_name("short.las"), "short.las");
    // A two-byte letter where the name is cut goes whole.
    std::string letters = std::string(245, 'a');
    for (int i = 0; i < 20; ++i)
        letters += "ж";
    EXPECT_TRUE(lib::fitting_file_name(letters).starts_with(std::string(245, 'a') + "~"));
}

} // namespace
