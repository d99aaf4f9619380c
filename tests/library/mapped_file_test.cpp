/*
 * Tests for mapped_file: open maps a file for reading, each read takes the next item from
 * read_offset, and good stays true while unread bytes remain. Strings are read up to a 0 byte and
 * int32 values as four bytes; an item that does not fit leaves both its target and the offset
 * unchanged.
 */
#include "library/mapped_file.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using lib::mapped_file;

TEST(MappedFile, ReadsRegistryItemsUpToTheEnd) {
    TempFolder folder;
    const std::string path =
        folder.write("TemporaryFileData.bin", std::string("FILESDATASTORE\0\x01\0\0\0\x0D\x0C\x0B\x0A", 23));
    mapped_file file;
    ASSERT_TRUE(file.open(path));
    std::string magic;
    std::int32_t version = 0;
    std::int32_t count = 0;
    file.read(magic);
    file.read(version);
    EXPECT_TRUE(file.good());
    file.read(count);
    EXPECT_EQ(magic, "FILESDATASTORE");
    EXPECT_EQ(version, 1);
    EXPECT_EQ(count, 0x0A0B0C0D);
    EXPECT_FALSE(file.good()) << "the last bytes were read";
}

TEST(MappedFile, FileThatCannotBeMappedForReadingIsNotGood) {
    TempFolder folder;
    // An empty file cannot be mapped either, so it fails just like a missing one.
    for (const std::string& path : {folder.path() + "missing.bin", folder.write("empty.bin", "")}) {
        mapped_file file;
        EXPECT_FALSE(file.open(path)) << path;
        EXPECT_FALSE(file.good());
        std::int32_t value = 7;
        // Reading from a file that never opened leaves the target as it was.
        file.read(value);
        EXPECT_EQ(value, 7);
    }
}

TEST(MappedFile, IncompleteItemsLeaveTheirTargetsAndThePositionUnchanged) {
    TempFolder folder;
    mapped_file file;
    ASSERT_TRUE(file.open(folder.write("short.bin", std::string("ab\0xyz", 6))));
    std::string text;
    file.read(text);
    EXPECT_EQ(text, "ab");
    std::int32_t value = -5;
    file.read(value); // 3 bytes remain
    EXPECT_EQ(value, -5);
    file.read(text); // no 0 byte before the end
    EXPECT_EQ(text, "ab");
    // Only "ab" and its 0 byte were consumed, so the offset is 3.
    EXPECT_EQ(file.read_offset(), 3u);
    EXPECT_TRUE(file.good());
}

TEST(MappedFile, SecondOpenIsRefusedAndChangesNothing) {
    TempFolder folder;
    const std::string other = folder.write("other.bin", "keep");
    mapped_file file;
    ASSERT_TRUE(file.open(folder.write("first.bin", std::string("one\0", 4))));
    // A second open while a file is mapped returns false and keeps the first mapping and its
    // offset.
    EXPECT_FALSE(file.open(other));
    std::string text;
    file.read(text);
    EXPECT_EQ(text, "one");
}

} // namespace
