/*
 * Tests a registry that maps package paths to sizes and stores them in a binary file. The file
 * holds a magic text and its 0 byte, a 32-bit version and count, then each key with its 0 byte and
 * a 32-bit size. Keys are written in byte order. The helpers build the expected bytes by hand, so
 * save output is checked byte for byte and load is fed intact, cut or foreign files. Save must
 * fail and leave the old file alone when writing fails or the path is not a regular file.
 */
#include "pipeline/files_data_storage.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace std::string_literals;

// Writes the value little-endian through an unsigned cast, so -1 gives four 0xFF bytes and 100
// gives 0x64 followed by three 0 bytes.
std::string int32_bytes(std::int32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(static_cast<std::uint32_t>(value) >> (8 * i));
    return bytes;
}

std::string registry_bytes(std::int32_t count,
                           const std::vector<std::pair<std::string, std::int32_t>>& entries,
                           const std::string& magic = "FILESDATASTORE", std::int32_t version = 1) {
    // The header is 14 magic characters, a 0 byte and two 4-byte fields, 23 bytes in all, which is
    // what an empty registry saves.
    std::string bytes = magic + '\0' + int32_bytes(version) + int32_bytes(count);
    for (const auto& [key, size] : entries)
        bytes += key + '\0' + int32_bytes(size);
    return bytes;
}

// Keeps only the sizes, so registries can be compared with std::map equality.
std::map<std::string, std::int32_t> sizes_of(const FilesDataStorage& registry) {
    std::map<std::string, std::int32_t> sizes;
    for (const auto& [key, data] : registry.entries())
        sizes[key] = data.size;
    return sizes;
}

TEST(FilesDataStorage, SavesTwoEntriesAsThe57ByteFileInKeyOrder) {
    TempFolder folder;
    FilesDataStorage registry;
    registry.set("C:\\in\\b.zreg", FileData{-1});
    registry.set("C:\\in\\a.zreg", FileData{100});
    ASSERT_TRUE(registry.save(folder / "TemporaryFileData.bin"));

    const auto bytes = read_file(folder / "TemporaryFileData.bin");
    // Each 12-character key adds 12 + 1 + 4 = 17 bytes, so two entries give 23 + 34 = 57. Entry
    // "a" comes first although it was set second.
    EXPECT_EQ(bytes.size(), 57u);
    EXPECT_EQ(bytes, registry_bytes(2, {{"C:\\in\\a.zreg", 100}, {"C:\\in\\b.zreg", -1}}));
}

TEST(FilesDataStorage, EmptyRegistryIsThe23ByteHeader) {
    TempFolder folder;
    ASSERT_TRUE(FilesDataStorage().save(folder / "r.bin"));
    EXPECT_EQ(read_file(folder / "r.bin"), registry_bytes(0, {}));
}

TEST(FilesDataStorage, OrdersKeysByUnsignedBytesAndCase) {
    TempFolder folder;
    FilesDataStorage registry;
    // "/in/Ж.zreg" starts its name with 0xD0, above every ASCII letter; upper case sorts first.
    for (const char* key : {"/in/Ж.zreg", "/in/b.zreg", "/in/B.zreg", "/in/a.zreg"})
        registry.set(key, FileData{1});
    // Byte order puts 'B' (0x42) before 'a' (0x61) and 'b', and the 0xD0 lead byte of the Cyrillic
    // name last.
    ASSERT_TRUE(registry.save(folder / "r.bin"));
    EXPECT_EQ(
        read_file(folder / "r.bin"),
        registry_bytes(4, {{"/in/B.zreg", 1}, {"/in/a.zreg", 1}, {"/in/b.zreg", 1}, {"/in/Ж.zreg", 1}}));
}

TEST(FilesDataStorage, RoundTripReplacesFormerContent) {
    TempFolder folder;
    FilesDataStorage saved;
    saved.set("/in/a.zreg", FileData{100});
    // Differs from the first key only in case and stays a separate entry.
    saved.set("/IN/a.zreg", FileData{7});
    saved.set("/in/b.zreg", FileData{-1});
    ASSERT_TRUE(saved.save(folder / "r.bin"));

    FilesDataStorage loaded;
    // Must be gone after load, which proves load replaces the content rather than merging into it.
    loaded.set("/stale.zreg", FileData{5});
    loaded.load(folder / "r.bin");
    EXPECT_EQ(sizes_of(loaded), sizes_of(saved));

    // Shows that a miss leaves the out-parameter as it was, here 42.
    FileData data{42};
    EXPECT_FALSE(loaded.find("/in/c.zreg", data));
    EXPECT_EQ(data.size, 42);
    ASSERT_TRUE(loaded.find("/in/b.zreg", data));
    EXPECT_EQ(data.size, -1);
}

// Cutting 1, 4 or 8 bytes from the end leaves the second entry's size, key or both incomplete, so
// only the first entry survives. A count smaller than the entries stops reading early. A repeated
// key keeps its later size, 100.
TEST(FilesDataStorage, LoadKeepsWhatPrecedesDamageOrNothingOfAForeignFile) {
    const std::string two_entries = registry_bytes(2, {{"/in/a.zreg", 100}, {"/in/b.zreg", 200}});
    const std::map<std::string, std::int32_t> first_only{{"/in/a.zreg", 100}};
    const std::map<std::string, std::int32_t> both{{"/in/a.zreg", 100}, {"/in/b.zreg", 200}};
    const struct {
        const char* what;
        std::string bytes;
        std::map<std::string, std::int32_t> expected;
    } cases[] = {
        {"intact", two_entries, both},
        {"cut inside the last size", two_entries.substr(0, two_entries.size() - 1), first_only},
        {"cut after the last key", two_entries.substr(0, two_entries.size() - 4), first_only},
        {"cut inside the last key", two_entries.substr(0, two_entries.size() - 8), first_only},
        {"count larger than the entries", registry_bytes(5, {{"/in/a.zreg", 100}}), first_only},
        {"count smaller than the entries", registry_bytes(1, {{"/in/a.zreg", 100}, {"/in/b.zreg", 200}}),
         first_only},
        {"later duplicate wins", registry_bytes(2, {{"/in/a.zreg", 1}, {"/in/a.zreg", 100}}), first_only},
        {"foreign magic", registry_bytes(1, {{"/in/a.zreg", 100}}, "FILESDATASTORX"), {}},
        {"version 2", registry_bytes(1, {{"/in/a.zreg", 100}}, "FILESDATASTORE", 2), {}},
        {"magic without its 0 byte", "FILESDATASTORE"s, {}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        write_file(folder / "r.bin", c.bytes);
        FilesDataStorage registry;
        // The stale entry is cleared even when the file is foreign or empty and no entries are
        // read.
        registry.set("/stale.zreg", FileData{5});
        registry.load(folder / "r.bin");
        EXPECT_EQ(sizes_of(registry), c.expected) << c.what;
    }
}

TEST(FilesDataStorage, MissingFileLoadsEmptyAndUnwritableFolderFailsToSave) {
    TempFolder folder;
    FilesDataStorage registry;
    registry.set("/stale.zreg", FileData{5});
    // A missing file also clears the registry instead of keeping the old entries.
    registry.load(folder / "missing.bin");
    EXPECT_TRUE(registry.entries().empty());
    EXPECT_FALSE(registry.save(folder / "no/such/folder/r.bin"));
}

// The registry was rewritten in place: a full disk left it cut and every package it forgot was
// unpacked again.
TEST(FilesDataStorage, SaveThatCannotBeCompletedKeepsTheOldFile) {
    TempFolder folder;
    const auto path = folder / "TemporaryFileData.bin";
    FilesDataStorage registry;
    registry.set("/in/a.zreg", FileData{100});
    ASSERT_TRUE(registry.save(path));
    const auto saved = read_file(path);

    registry.set("/in/" + std::string(200, 'b') + ".zreg", FileData{200});
    {
        // With room for only 10 bytes beyond the saved file, the 200-character key cannot be
        // written, and save returns false with the write error as its reason.
        const FileSizeLimit disk_full(saved.size() + 10);
        std::string reason;
        EXPECT_FALSE(registry.save(path, &reason));
        EXPECT_EQ(reason, "Невозможно записать файл " + path + ": File too large");
    }
    // The old bytes survive, and the single folder entry shows no partly written file was left
    // beside them.
    EXPECT_EQ(read_file(path), saved);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

// A registry path that is no regular file (a device, a pipe, a folder) is refused, never replaced by
// a file of the registry's.
TEST(FilesDataStorage, PathThatIsNoRegularFileIsRefusedAndKept) {
    TempFolder folder;
    const auto pipe = folder / "pipe";
    // A pipe and a folder must both be refused, while a regular file, a link to one and a missing
    // path are accepted.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const auto inner = folder.make_folder("folder");
    const auto file = folder.write("regular.bin", "");
    const auto link = folder / "link.bin";
    std::filesystem::create_symlink(file, link);
    FilesDataStorage registry;
    registry.set("/in/a.zreg", FileData{100});
    for (const auto& path : {pipe, std::string(inner)}) {
        SCOPED_TRACE(path);
        const auto refusal = "Реестр обработанных пакетов " + path + " не является обычным файлом";
        EXPECT_EQ(registry_file_refusal(path), refusal);
        std::string reason;
        EXPECT_FALSE(registry.save(path, &reason));
        EXPECT_EQ(reason, refusal);
    }
    // The refused save neither replaced nor removed the pipe.
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    EXPECT_EQ(registry_file_refusal(file), std::nullopt);
    EXPECT_EQ(registry_file_refusal(link), std::nullopt);
    EXPECT_EQ(registry_file_refusal(folder / "missing.bin"), std::nullopt);
    // The four entries are the pipe, the folder, the regular file and the link.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 4) << "a file was left";
}

} // namespace
