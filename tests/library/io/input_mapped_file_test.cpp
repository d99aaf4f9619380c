#include "library/io/input_mapped_file.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

using lib::io::InputMappedFile;

void expect_read_eof(InputMappedFile& in, std::uint32_t count) {
    char bytes[16];
    try {
        in.read(bytes, count);
        ADD_FAILURE() << "read of " << count << " at " << in.tell() << " did not throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "InputMappedFile::read: eof");
    }
}

TEST(InputMappedFile, EmptyFileCannotBeMapped) {
    TempFolder folder;
    InputMappedFile in;
    try {
        in.open(folder.write("empty.realtim", ""), true);
        FAIL() << "an empty file was mapped";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "InputMappedFile::open: (h_file_mapping == NULL)");
    }
    expect_read_eof(in, 1);
}

TEST(InputMappedFile, MissingFileIsNotFound) {
    TempFolder folder;
    InputMappedFile in;
    try {
        in.open(folder.path() + "missing.realtim", true);
        FAIL() << "a missing file was opened";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Файл не найден!");
    }
}

TEST(InputMappedFile, ReadingTheLastBytesReachesTheEndAndOneMoreThrowsWithoutMoving) {
    TempFolder folder;
    InputMappedFile in;
    in.open(folder.write("six.realtim", "abcdef"), true);
    std::uint32_t first = 0;
    in >> first;
    EXPECT_EQ(first, 0x64636261u);
    EXPECT_FALSE(in.eof());
    expect_read_eof(in, 3);
    EXPECT_EQ(in.tell(), 4);
    char last[2];
    EXPECT_EQ(in.read(last, 2), 2u);
    EXPECT_EQ(std::string(last, 2), "ef");
    EXPECT_TRUE(in.eof());
    expect_read_eof(in, 1);
}

TEST(InputMappedFile, SeekMovesFreelyAndOnlyReadsChecktheBounds) {
    TempFolder folder;
    InputMappedFile in;
    in.open(folder.write("ten.realtim", "0123456789"), false);
    struct Move {
        std::int32_t distance;
        std::int32_t origin;
        std::int32_t position;
    };
    for (const Move move :
         {Move{3, 0, 3}, Move{-2, 1, 8}, Move{-5, 2, 3}, Move{7, 9, 3}, Move{20, 0, 20}, Move{-1, 0, -1}}) {
        in.seek(move.distance, move.origin);
        EXPECT_EQ(in.tell(), move.position) << move.distance << " from " << move.origin;
    }
    expect_read_eof(in, 1); // before the start
    in.seek(4, 0);
    in.skip(100);
    EXPECT_TRUE(in.eof());
    expect_read_eof(in, 1);
    in.seek(9, 0);
    EXPECT_EQ(lib::io::read_byte(in), '9');
}

TEST(InputMappedFile, ReopenAndCloseReleaseTheFile) {
    TempFolder folder;
    const std::string first = folder.write("first.realtim", "1");
    InputMappedFile in;
    in.open(first, true);
    in.open(folder.write("second.realtim", "2"), true);
    EXPECT_EQ(lib::io::read_byte(in), '2');
    lib::io::OSFile writer;
    writer.open(first, lib::io::OpenMode::append, true); // would wait 2 s and throw if still locked
    writer.close();
    in.close();
    writer.open(folder.path() + "second.realtim", lib::io::OpenMode::append, true);
    EXPECT_TRUE(writer.locked());
}

// Bytes reach the reader a buffer at a time: reads that cross a refill, a read larger than the
// buffer and a second read from the start must all give the file's bytes.
TEST(InputMappedFile, ReadsAcrossBufferRefillsGiveTheSameBytesAgain) {
    TempFolder folder;
    std::string bytes(2 * InputMappedFile::k_buffer_size + 123, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7 + i / 4096);
    }
    InputMappedFile in;
    in.open(folder.write("well.realtim", bytes), true);
    std::string first(bytes.size(), '\0');
    const std::uint32_t part = InputMappedFile::k_buffer_size - 5;
    in.read(first.data(), part);
    in.read(first.data() + part, 10); // across the first refill
    in.read(first.data() + part + 10, static_cast<std::uint32_t>(bytes.size() - part - 10));
    EXPECT_EQ(first, bytes);
    EXPECT_TRUE(in.eof());
    in.seek(0, 0);
    std::string again(bytes.size(), '\0');
    for (std::size_t done = 0; done < again.size(); done += 4096) {
        in.read(again.data() + done,
                static_cast<std::uint32_t>(std::min<std::size_t>(4096, again.size() - done)));
    }
    EXPECT_EQ(again, bytes);
}

// Positions are 64-bit: past 2 GiB and 4 GiB a position neither turns negative nor wraps to the
// start. The file is sparse, so it takes no disk space.
TEST(InputMappedFile, ReadsPastFourGiBAndSkipsZerosAcrossAHole) {
    constexpr std::int64_t four_gib = std::int64_t{4} << 30;
    TempFolder folder;
    const auto path = folder.path() + "large.realtim";
    write_sparse_file(path, std::string("\0\0x", 3), four_gib, std::string("\0\0abc", 5));
    InputMappedFile in;
    in.open(path, false);
    in.seek(-3, 1);
    EXPECT_EQ(in.tell(), four_gib + 2);
    char read[3];
    in.read(read, 3);
    EXPECT_EQ(std::string(read, 3), "abc");
    EXPECT_TRUE(in.eof());
    in.seek(-(four_gib + 4), 2);
    EXPECT_EQ(in.tell(), 1);

    struct Case {
        std::int64_t from;
        std::int64_t limit;
        std::int64_t stop;
    };
    const Case cases[] = {
        {0, four_gib + 5, 2},                       // the first byte other than 0
        {3, four_gib + 5, four_gib + 2},            // over the hole and the zeros after it
        {3, 1000, 1000},                            // not beyond the limit
        {four_gib + 3, four_gib + 3, four_gib + 3}, // at the limit already
        {3, std::int64_t{8} << 30, four_gib + 2},   // a limit past the end
    };
    for (const Case& c : cases) {
        in.seek(c.from, 0);
        EXPECT_EQ(in.skip_zeros(c.limit), c.stop) << c.from << " up to " << c.limit;
        EXPECT_EQ(in.tell(), c.stop);
    }
    in.seek(3, 0);
    in.skip_zeros(four_gib + 5);
    EXPECT_EQ(lib::io::read_byte(in), 'a');
}

// A file another program cuts short while it is read: the bytes no longer there are a read error,
// never a crash, and the bytes still there read as before.
TEST(InputMappedFile, FileCutShortMeanwhileGivesReadErrors) {
    TempFolder folder;
    const auto path = folder.write("shrinking.realtim", std::string(3 * InputMappedFile::k_buffer_size, 'w'));
    InputMappedFile in;
    in.open(path, false);
    EXPECT_EQ(lib::io::read_byte(in), 'w');
    std::filesystem::resize_file(path, 100);
    in.seek(2 * InputMappedFile::k_buffer_size, 0);
    expect_read_eof(in, 4);
    EXPECT_EQ(in.tell(), 2 * InputMappedFile::k_buffer_size);
    in.seek(90, 0);
    expect_read_eof(in, 16);
    char kept[10];
    EXPECT_EQ(in.read(kept, 10), 10u);
    EXPECT_EQ(std::string(kept, 10), std::string(10, 'w'));
}

// A reader in slices holds the lock only while it fills its buffer, so a writer gets the file between
// two slices at once; what the writer did decides whether the reader goes on or must start anew.
struct SliceCase {
    const char* name;
    // What the writer does to the file (3 buffers long, 2 of them read) while it holds the lock.
    std::function<std::string(const std::string& path, const std::string& bytes)> change;
    bool read_anew; // else the reader goes on and gives the changed file whole
};

class InputMappedFileSlices : public ::testing::TestWithParam<SliceCase> {};

TEST_P(InputMappedFileSlices, AWriterGetsInBetweenAndTheReaderSeesWhatItDid) {
    TempFolder folder;
    constexpr auto buffer = InputMappedFile::k_buffer_size;
    std::string bytes(3 * buffer, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 4096);
    const auto path = folder.write("well.realtim", bytes);

    InputMappedFile in;
    in.open_in_slices(path);
    std::string read(buffer + 10, '\0');
    in.read(read.data(), static_cast<std::uint32_t>(read.size())); // two slices, up to 2 buffers
    std::string changed;
    {
        lib::io::OSFile writer;
        writer.open(path, lib::io::OpenMode::append, lib::io::LockWait{std::chrono::milliseconds(0)});
        changed = GetParam().change(path, bytes);
    }
    try {
        while (!in.eof()) {
            char part[4096];
            const auto count =
                static_cast<std::uint32_t>(std::min<std::int64_t>(4096, in.length() - in.tell()));
            in.read(part, count);
            read.append(part, count);
        }
        EXPECT_FALSE(GetParam().read_anew) << "the reader went on in a changed file";
        EXPECT_TRUE(read == changed) << "the reader gave a mix of two files";
    } catch (const lib::io::FileChangedWhileRead& error) {
        EXPECT_TRUE(GetParam().read_anew) << error.what();
        EXPECT_EQ(error.what(), "Файл " + path + " изменился во время чтения");
    }
}

std::string append(const std::string& path, const std::string& bytes) {
    const std::string more(1000, 'n');
    std::ofstream(path, std::ios::binary | std::ios::app) << more;
    return bytes + more;
}

// The bytes from offset from on written anew, and the file as it then is.
std::string rewrite_from(const std::string& path, const std::string& bytes, std::size_t from) {
    auto changed = bytes;
    changed.insert(from, 64, 'i'); // an insertion moves everything after it
    changed.resize(bytes.size());
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(from));
    file << changed.substr(from);
    return changed;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, InputMappedFileSlices,
    ::testing::Values(SliceCase{"AppendGoesOnToTheNewEnd", append, false},
                      SliceCase{"RewriteAfterWhatWasReadGoesOn",
                                [](const std::string& path, const std::string& bytes) {
                                    return rewrite_from(path, bytes,
                                                        2 * InputMappedFile::k_buffer_size + 100);
                                },
                                false},
                      SliceCase{"InsertionBeforeWhatWasReadReadsAnew",
                                [](const std::string& path, const std::string& bytes) {
                                    return rewrite_from(path, bytes, 100);
                                },
                                true},
                      SliceCase{"ReplacementReadsAnew",
                                [](const std::string& path, const std::string& bytes) {
                                    write_file(path + ".new", bytes);
                                    std::filesystem::rename(path + ".new", path);
                                    return bytes;
                                },
                                true},
                      SliceCase{"CutShortBelowWhatWasReadReadsAnew",
                                [](const std::string& path, const std::string& bytes) {
                                    std::filesystem::resize_file(path, InputMappedFile::k_buffer_size);
                                    return bytes.substr(0, InputMappedFile::k_buffer_size);
                                },
                                true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
