/*
 * Tests how rzip::Decompression, driven through the fixture's folder writer, unpacks packages
 * built by the test writer. Each test writes package.zreg into the fixture's temporary folder and
 * unpacks it with extract or extract_written. It then checks which names written() finds in out(),
 * which inputs throw rzip::Exception and with what message, and which entries are only skipped
 * with a warning.
 */
#include "tests/codecs/rzip/rzip_fixture.h"

#include <gmock/gmock.h>

using test_support::RzipEntry;
using test_support::RzipKind;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

using Container = RzipFixture;

TEST_F(Container, HeaderOnlyOrUnreadablePackageWritesNothing) {
    // Explicit lengths keep the NUL byte; a package of two bytes, one byte or none writes no file.
    for (const std::string& bytes : {std::string("\x01\x00", 2), std::string("\x01"), std::string()}) {
        folder.write("package.zreg", bytes);
        extract_written();
        EXPECT_THAT(written(), IsEmpty()) << bytes.size() << " bytes";
    }
    // With no package file at all, unpacking neither throws nor writes anything.
    std::filesystem::remove(package_path());
    extract_written();
    EXPECT_THAT(written(), IsEmpty());
}

TEST_F(Container, WritesEntriesUnderUtf8Names) {
    const std::string data(300000, 'x');
    extract({{"inpgti.ini", "[a]\n"}, {"\xcf\xf0\xe8\xec\xe5\xf0.txt", data}, {"empty", ""}});
    // Sorted by byte value, so the Cyrillic UTF-8 name comes after the ASCII ones. The single-byte
    // name stored in the package is written under this UTF-8 name, and an empty entry still makes
    // a file.
    EXPECT_THAT(written(), ElementsAre("empty", "inpgti.ini", "Пример.txt"));
    EXPECT_EQ(read_file(out() + "inpgti.ini"), "[a]\n");
    EXPECT_EQ(read_file(out() + "Пример.txt"), data);
    EXPECT_EQ(read_file(out() + "empty"), "");
}

TEST_F(Container, ReplacesExistingFileOfSameName) {
    // The old file is longer, so this checks that the new file replaces it whole rather than
    // overwriting only its start.
    folder.write("out/a.txt", "an older and longer file");
    extract({{"a.txt", "new"}});
    EXPECT_EQ(read_file(out() + "a.txt"), "new");
}

TEST_F(Container, UnpackedLengthUpToLimitPassesAndWritesWhatInflates) {
    RzipEntry entry{"big.txt", "only this"};
    // The claimed length is only a limit: 100000000 is accepted and the file holds the nine bytes
    // that actually inflate.
    entry.unpacked_length = 100000000;
    extract({entry});
    EXPECT_EQ(read_file(out() + "big.txt"), "only this");
}

TEST_F(Container, UnpackedLengthOutOfRangeThrowsAfterEarlierEntries) {
    // One past the limit and a negative length both throw, while first.txt, unpacked before, stays
    // written.
    for (std::int32_t length : {100000001, -1}) {
        RzipEntry bad{"bad.txt", "x"};
        bad.unpacked_length = length;
        EXPECT_EQ(extract_error({{"first.txt", "1"}, bad}), "extract_next_file: wrong uncompr_len!")
            << length;
        EXPECT_THAT(written(), ElementsAre("first.txt"));
    }
}

TEST_F(Container, DamagedStreamThrowsZlibStatus) {
    RzipEntry damaged{"a.txt", "some text"};
    damaged.packed = std::string("\x78\x9c\xff\xff\xff\xff\xff\xff", 8);
    // -3 is zlib's data error from the damaged stream; below, -5 is its buffer error, since 1000
    // bytes do not fit in the 999 claimed.
    EXPECT_EQ(extract_error({damaged}), "extract_simple_file: uncompress=-3");

    RzipEntry longer_than_claimed{"b.txt", std::string(1000, 'b')};
    longer_than_claimed.unpacked_length = 999;
    EXPECT_EQ(extract_error({longer_than_claimed}), "extract_simple_file: uncompress=-5");
}

TEST_F(Container, PackedLengthBeyondPackageThrowsNamingIt) {
    // Negative, the smallest int, longer than the package, and the largest int; each message must
    // name the length and the package path.
    for (std::int32_t length : {-1, -2147483647 - 1, 1000, 2147483647}) {
        RzipEntry entry{"a.txt", "text"};
        entry.packed_length = length;
        const std::string message = extract_error({entry});
        EXPECT_THAT(message, HasSubstr("wrong compr_len=" + std::to_string(length))) << message;
        EXPECT_THAT(message, HasSubstr(package_path()));
    }
}

TEST_F(Container, TruncatedPackageStopsQuietlyOnlyBeforeLengths) {
    const std::string whole = test_support::rzip_package({{"a.txt", "aaaa"}, {"b.txt", "bbbb"}});
    // second is two bytes before the name b.txt. Cuts up to six bytes past it end quietly, cuts
    // from seven bytes on throw, and a.txt is written each time.
    const std::size_t second = whole.find("b.txt") - 2;
    struct Cut {
        std::size_t size;
        bool throws;
    };
    for (const Cut cut :
         {Cut{second + 1, false}, Cut{second + 2, false}, Cut{second + 6, false}, Cut{second + 7, true},
          Cut{second + 8, true}, Cut{second + 14, true}, Cut{whole.size() - 1, true}}) {
        folder.write("package.zreg", whole.substr(0, cut.size));
        // Cleared each round so written() shows only what this cut produced.
        std::filesystem::remove_all(out());
        if (cut.throws)
            EXPECT_THROW(extract_written(), rzip::Exception) << cut.size;
        else
            EXPECT_NO_THROW(extract_written()) << cut.size;
        EXPECT_THAT(written(), ElementsAre("a.txt")) << cut.size;
    }
}

TEST_F(Container, UnsafeNamesAreSkippedAndReported) {
    // Ten names, each refused with exactly one warning: empty, dot names, relative and absolute
    // paths, separators, an embedded NUL, and names ending in .newcompr1.
    const std::vector<std::string> names = {
        "",     ".",          "..",          "../evil", "a/b", "a\\b", std::string("a\0b", 3),
        "/etc", ".newcompr1", "...newcompr1"};
    std::vector<RzipEntry> entries;
    for (const std::string& name : names)
        entries.push_back({name, "payload of " + name});
    entries.push_back({"kept.txt", "kept"});

    const rzip::Decompression& reader = extract(entries);
    EXPECT_THAT(written(), ElementsAre("kept.txt"));
    // The traversal name wrote nothing outside the output folder either.
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "evil"));
    ASSERT_EQ(reader.warnings().size(), names.size());
    EXPECT_THAT(reader.warnings()[3], HasSubstr("\"../evil\""));
    // The NUL inside the name is shown as ? in the warning.
    EXPECT_THAT(reader.warnings()[6], HasSubstr("\"a?b\""));
    for (const std::string& warning : reader.warnings())
        EXPECT_THAT(warning, HasSubstr(package_path()));
}

TEST_F(Container, ReadsDivisorFromHeader) {
    // A package with no entries still carries the divisor in its header.
    test_support::write_rzip_package(package_path(), {}, 0xABCD);
    EXPECT_EQ(rzip::Decompression(package_path()).scale_divisor(), 0xABCD);
}

} // namespace
