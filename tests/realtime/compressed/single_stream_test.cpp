/*
 * Checks loading of single-stream compressed realtime data into a FileStorage, from memory through
 * load_after_decompressing and from disk through load_compressed_file. Each test builds a byte
 * stream from RealtimeColumns with the test_support writers, or by hand with header, write_scalar
 * and write_plane_column. It loads the stream and compares the storage's parameters, text values
 * and records with the columns. Several tests load a first stream before the one under test, to
 * show that a second load, whether it succeeds or fails, does not keep what the first one left.
 */
#include "library/io/memory_streams.h"
#include "realtime/compressed/single_stream.h"
#include "tests/support/single_stream_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

using test_support::RealtimeColumns;
using test_support::ValueCoding;
using test_support::write_plane_column;
using test_support::write_scalar;
using test_support::write_text;
using testing::HasSubstr;
using testing::ThrowsMessage;

// Wraps the bytes in a memory stream and decodes them into storage; exceptions reach the caller,
// which is what the failure tests check. The size is cast to int32, so a stream must stay below
// 2^31 bytes.
void load(FileStorage& storage, const std::string& bytes) {
    lib::io::BinaryMemoryInputStream in;
    in.assign(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    load_after_decompressing(storage, in);
}

// Checks that the storage holds the columns; values within tolerance[j] of parameter j.
void expect_holds(const FileStorage& storage, const RealtimeColumns& columns,
                  const std::vector<float>& tolerance) {
    // ASSERT rather than EXPECT, so that a count mismatch stops the check before param(j) is asked
    // for an index the storage may not have.
    ASSERT_EQ(storage.param_count(), static_cast<int>(columns.params.size()));
    for (std::size_t j = 0; j < columns.params.size(); ++j) {
        EXPECT_EQ(storage.param(static_cast<std::int32_t>(j)).texts, columns.params[j].texts);
        EXPECT_EQ(storage.param(static_cast<std::int32_t>(j)).key, columns.params[j].key);
        EXPECT_EQ(storage.param(static_cast<std::int32_t>(j)).low, columns.params[j].low);
        EXPECT_EQ(storage.param(static_cast<std::int32_t>(j)).high, columns.params[j].high);
    }
    EXPECT_EQ(storage.text_values.text(), columns.text_values);
    // As with parameters, a wrong record count ends the check here, before record(k) is called for
    // every k of the columns.
    ASSERT_EQ(storage.record_count(), static_cast<int>(columns.record_count()));
    for (std::size_t k = 0; k < columns.record_count(); ++k) {
        const FileStorageItem& item = *storage.record(static_cast<std::int32_t>(k));
        ASSERT_EQ(item.time, columns.time[k]) << k;
        ASSERT_EQ(item.depth_z, columns.depth_z[k]) << k;
        ASSERT_EQ(item.depth_cur, columns.depth_cur[k]) << k;
        ASSERT_EQ(item.lag_depth, columns.lag_depth[k]) << k;
        ASSERT_EQ(item.operation, columns.operation[k]) << k;
        ASSERT_EQ(item.values.size(), columns.params.size()) << k;
        for (std::size_t j = 0; j < columns.params.size(); ++j) {
            // tolerance is indexed by parameter and must have an entry for each one; 0.0 demands
            // an exact value, as for raw columns.
            ASSERT_NEAR(item.values[j], columns.values[j][k], tolerance[j])
                << "record " << k << ", parameter " << j;
        }
    }
    // Every successful load in these tests is expected to leave sector_format set.
    EXPECT_TRUE(storage.sector_format);
}

// Only the magic text and the int32 version that start a stream, for the tests that stop a stream
// after its header or give it a wrong one.
std::string header(std::string_view magic, std::int32_t version) {
    std::string bytes;
    write_text(bytes, magic);
    write_scalar(bytes, version);
    return bytes;
}

// One parameter per coding, and the tolerances follow them in order: raw exact, quantized(2, {3,
// 150}) 0.001, wavelet 0.01, quantized(1) 0.2.
TEST(SingleStream, LoadsEveryColumnInAllThreeEncodings) {
    const RealtimeColumns columns = test_support::sample_columns(300, 4);
    FileStorage storage;
    load(storage,
         test_support::single_stream(columns, {ValueCoding::raw(), ValueCoding::quantized(2, {3, 150}),
                                               ValueCoding::wavelet(), ValueCoding::quantized(1)}));
    expect_holds(storage, columns, {0.0f, 0.001f, 0.01f, 0.2f});
}

// The second stream has 1 parameter and 10 records, so any of the first stream's 3 parameters or
// 50 records left behind would fail the counts in expect_holds.
TEST(SingleStream, ReplacesWhatTheStorageHeld) {
    FileStorage storage;
    load(storage, test_support::single_stream(test_support::sample_columns(50, 3)));
    const RealtimeColumns smaller = test_support::sample_columns(10, 1, 77);
    load(storage, test_support::single_stream(smaller));
    expect_holds(storage, smaller, {0.0f});
}

// A default RealtimeColumns has no parameters and no records; only its text values are set.
TEST(SingleStream, EmptyFileLeavesOnlyTextValues) {
    RealtimeColumns columns;
    columns.text_values = "Скважина=1\r\n";
    FileStorage storage;
    // The first, non-empty load gives the second one parameters and records to clear.
    load(storage, test_support::single_stream(test_support::sample_columns(5, 2)));
    load(storage, test_support::single_stream(columns));
    EXPECT_EQ(storage.param_count(), 0);
    EXPECT_EQ(storage.record_count(), 0);
    EXPECT_EQ(storage.text_values.text(), "Скважина=1\r\n");
    EXPECT_TRUE(storage.sector_format);
}

// A key repeated in another letter case is one parameter, with one value column.
TEST(SingleStream, RepeatedKeyHasNoColumnOfItsOwn) {
    // params[2] becomes "PARAM0", the key of params[0] in another case, so three written
    // parameters should give two stored ones.
    RealtimeColumns columns = test_support::sample_columns(20, 3);
    columns.params[2].key = "PARAM0";
    FileStorage storage;
    load(storage, test_support::single_stream(columns, {ValueCoding::quantized(2)}));
    ASSERT_EQ(storage.param_count(), 2);
    // The key first met is the one kept, with its lower-case spelling.
    EXPECT_EQ(storage.param(static_cast<std::int32_t>(0)).key, "param0");
    // values[1] of a record still matches column 1 of the columns, so the repeated key's column
    // did not shift the columns before it.
    EXPECT_NEAR(storage.record(static_cast<std::int32_t>(7))->values[1], columns.values[1][7], 0.001f);
}

TEST(SingleStream, WrongHeaderOrVersionIsRefused) {
    // The messages are compared whole with testing::Eq, so they must stay exactly as the loader
    // throws them.
    const std::string version_text = "FileStorage::load_after_decompressing: Некорркетная версия файла";
    const std::string header_text = "FileStorage::load_after_decompressing: Некорркетный заголовок файла";
    // With the right magic, versions 2 and 0 are refused for their version; a lower-case magic is
    // refused whatever the version, and one extra space is enough to refuse it.
    const struct {
        std::string bytes;
        std::string message;
    } cases[] = {
        {header("CREGFILE", 2), version_text}, {header("CREGFILE", 0), version_text},
        {header("cregfile", 1), header_text},  {header("cregfile", 2), header_text},
        {header("CREGFILE ", 1), header_text},
    };
    for (const auto& c : cases) {
        FileStorage storage;
        // The storage is filled first, so the count check after the failed load shows that the
        // failure cleared it.
        load(storage, test_support::single_stream(test_support::sample_columns(5, 1)));
        EXPECT_THAT([&] { load(storage, c.bytes); },
                    ThrowsMessage<FileStorageException>(testing::Eq(c.message)));
        EXPECT_EQ(storage.record_count(), 0) << "the storage is cleared first";
    }
}

// The version is read before the magic is checked: a stream that ends after a wrong magic fails
// at its end.
TEST(SingleStream, ReadsVersionBeforeCheckingMagic) {
    // The stream holds a wrong magic and nothing after it.
    std::string bytes;
    write_text(bytes, "cregfile");
    FileStorage storage;
    EXPECT_THROW(load(storage, bytes), std::runtime_error);
    // The message comes from the memory stream that ran out of bytes, not from the header check.
    EXPECT_THAT([&] { load(storage, bytes); },
                ThrowsMessage<std::runtime_error>(HasSubstr("BinaryMemoryInputStream")));
}

// A stream that ends early keeps what was read before the end.
TEST(SingleStream, TruncatedStreamKeepsParametersReadSoFar) {
    // Cutting the last 10 bytes leaves the parameter table and text values whole, so the failure
    // comes while the columns are read.
    const std::string bytes = test_support::single_stream(test_support::sample_columns(100, 2));
    FileStorage storage;
    EXPECT_THROW(load(storage, bytes.substr(0, bytes.size() - 10)), std::exception);
    EXPECT_EQ(storage.param_count(), 2);
    // Relies on sample_columns giving the same text values whatever the record and parameter
    // counts.
    EXPECT_EQ(storage.text_values.text(), test_support::sample_columns(1, 0).text_values);
}

// The record count is checked against the time column before any record is made.
TEST(SingleStream, ColumnsThatDisagreeWithRecordCountAreRefused) {
    const RealtimeColumns columns = test_support::sample_columns(10, 1);
    // Copies the good columns and damages one of them, so each case has exactly one column out of
    // step.
    const auto stream_with = [&](auto change) {
        RealtimeColumns damaged = columns;
        change(damaged);
        return test_support::single_stream(damaged);
    };
    // Each problem text gives the length of the column read and then the count it was held to: a
    // popped depth column gives 9 where 10, an extra operation 11 where 10.
    const struct {
        const char* name;
        std::string bytes;
        const char* problem;
    } cases[] = {
        {"short depth column", stream_with([](RealtimeColumns& c) { c.depth_cur.pop_back(); }),
         "column of 9 elements where 10"},
        {"long operation column", stream_with([](RealtimeColumns& c) { c.operation.push_back(1); }),
         "column of 11 elements where 10"},
        {"short value column", stream_with([](RealtimeColumns& c) { c.values[0].resize(4); }),
         "column of 4 elements where 10"},
        {"short time column", stream_with([](RealtimeColumns& c) { c.time.pop_back(); }),
         "column of 10 elements where 9"},
    };
    for (const auto& c : cases) {
        FileStorage storage;
        EXPECT_THAT([&] { load(storage, c.bytes); },
                    ThrowsMessage<FileStorageException>(HasSubstr(c.problem)))
            << c.name;
    }
}

// A record count of a billion with ten records of data fails before the billion records exist.
TEST(SingleStream, FalseRecordCountFailsBeforeMakingRecords) {
    // Zero parameters and empty text values, then a record count of 1000000000 followed by a time
    // column of ten elements.
    std::string bytes = header("CREGFILE", 1);
    write_scalar(bytes, std::int32_t{0}); // parameters
    write_text(bytes, "");
    write_scalar(bytes, std::int32_t{1000000000});
    write_plane_column(bytes, std::vector<std::uint32_t>(10, 5));
    FileStorage storage;
    EXPECT_THAT([&] { load(storage, bytes); },
                ThrowsMessage<FileStorageException>(HasSubstr("column of 10 elements where 1000000000")));
    // Nothing was made from the false count.
    EXPECT_EQ(storage.record_count(), 0);

    // The same start with a count of 1000000, but the time column stops after its length.
    bytes = header("CREGFILE", 1);
    write_scalar(bytes, std::int32_t{0});
    write_text(bytes, "");
    write_scalar(bytes, std::int32_t{1000000});
    write_scalar(bytes, std::int32_t{1000000}); // the time column claims as much, but its bytes end
    // Ending the bytes gives a stream-read error rather than a FileStorageException, and again no
    // records.
    EXPECT_THROW(load(storage, bytes), std::runtime_error);
    EXPECT_EQ(storage.record_count(), 0);
}

// Gives each test a temporary folder named after the process id and removes it afterwards.
class CompressedFile : public testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("talvex_compr1_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // Full path of a file inside the test's folder, as a string for the loaders.
    std::string path(const char* name) const { return (folder / name).string(); }

    std::filesystem::path folder;
};

TEST_F(CompressedFile, LoadsTheFormFromAFile) {
    const RealtimeColumns columns = test_support::sample_columns(64, 2);
    // One wavelet coding is given for two parameters, and both are checked within 0.01.
    test_support::write_single_stream_file(path("x.realtim.compr1"), columns, {ValueCoding::wavelet()});
    FileStorage storage;
    load_compressed_file(storage, path("x.realtim.compr1"));
    expect_holds(storage, columns, {0.01f, 0.01f});
}

// Dropping one lag-depth element makes a column disagree with the record count.
TEST_F(CompressedFile, NamesTheFileOfADamagedColumn) {
    RealtimeColumns columns = test_support::sample_columns(64, 2);
    columns.lag_depth.pop_back();
    test_support::write_single_stream_file(path("x.realtim.compr1"), columns);
    FileStorage storage;
    EXPECT_THAT([&] { load_compressed_file(storage, path("x.realtim.compr1")); },
                ThrowsMessage<FileStorageException>(HasSubstr("\"" + path("x.realtim.compr1") + "\"")));
}

// These failures come from the file layer, as runtime_error with fixed messages: a missing file,
// an empty file whose mapping fails, and a file that ends after its header.
TEST_F(CompressedFile, MissingEmptyAndShortFilesFailWithFileErrors) {
    test_support::write_bytes_file(path("empty.compr1"), "");
    test_support::write_bytes_file(path("short.compr1"), header("CREGFILE", 1));
    FileStorage storage;
    EXPECT_THAT([&] { load_compressed_file(storage, path("missing.compr1")); },
                ThrowsMessage<std::runtime_error>(testing::Eq("Файл не найден!")));
    EXPECT_THAT(
        [&] { load_compressed_file(storage, path("empty.compr1")); },
        ThrowsMessage<std::runtime_error>(testing::Eq("InputMappedFile::open: (h_file_mapping == NULL)")));
    EXPECT_THAT([&] { load_compressed_file(storage, path("short.compr1")); },
                ThrowsMessage<std::runtime_error>(testing::Eq("InputMappedFile::read: eof")));
}

} // namespace
