/*
 * Checks load_split_files, which builds a FileStorage from pieces stored as one base path plus a
 * suffix per piece (.text, .params, .time, .depth_z, .depth_cur, .operation, .values and so on).
 * The fixture writes the pieces with test_support::write_split_files, or writes pieces from
 * split_pieces after editing their bytes, and loaded_column reads one parameter's values back from
 * a fresh storage. The tests cover value codings, logarithmic columns and the floor flag, merged
 * repeated keys, replacing held records, file errors and columns whose length disagrees with the
 * record count, where the error must name the piece.
 */
#include "realtime/compressed/split_files.h"
#include "tests/support/split_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

namespace {

using test_support::RealtimeColumns;
using test_support::ValueCoding;
using test_support::write_bytes_file;
using testing::HasSubstr;
using testing::ThrowsMessage;

// Kept as a double, so that the expected values e and e^2 are computed in double and then cast to
// float.
constexpr double k_e = 2.718281828459045;

// Each test gets a folder named after the process id, with base as the prefix every piece's suffix
// is appended to.
class SplitFiles : public testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("talvex_split_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        base = (folder / "x.realtim").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // One parameter holding the given values.
    void write_single_column(const std::vector<float>& values, ValueCoding coding) {
        // Builds one parameter with as many records as values, then puts the given values in its
        // column.
        RealtimeColumns columns = test_support::sample_columns(values.size(), 1);
        columns.values[0] = values;
        test_support::write_split_files(base, columns, {coding});
    }
    // Loads into a fresh storage on each call, so it always reads the pieces on disk at that
    // moment; parameter must be below the loaded parameter count.
    std::vector<float> loaded_column(std::size_t parameter = 0) {
        FileStorage storage;
        load_split_files(storage, base);
        std::vector<float> values;
        for (std::int32_t k = 0; k < storage.record_count(); ++k) {
            values.push_back(storage.record(k)->values[parameter]);
        }
        return values;
    }

    std::filesystem::path folder;
    std::string base;
};

// Tolerances follow the codings in order: raw exact, quantized(4, {0}) 1e-4, wavelet 0.01.
TEST_F(SplitFiles, AssemblesTheEightPieces) {
    const RealtimeColumns columns = test_support::sample_columns(500, 3);
    test_support::write_split_files(
        base, columns, {ValueCoding::raw(), ValueCoding::quantized(4, {0}), ValueCoding::wavelet()});
    FileStorage storage;
    load_split_files(storage, base);
    ASSERT_EQ(storage.param_count(), 3);
    EXPECT_EQ(storage.param(static_cast<std::int32_t>(1)).key, "param1");
    EXPECT_EQ(storage.param(static_cast<std::int32_t>(1)).texts, columns.params[1].texts);
    EXPECT_EQ(storage.text_values.text(), columns.text_values);
    ASSERT_EQ(storage.record_count(), 500);
    for (std::size_t k = 0; k < 500; ++k) {
        const FileStorageItem& item = *storage.record(static_cast<std::int32_t>(k));
        ASSERT_EQ(item.time, columns.time[k]);
        ASSERT_EQ(item.depth_z, columns.depth_z[k]);
        ASSERT_EQ(item.depth_cur, columns.depth_cur[k]);
        ASSERT_EQ(item.lag_depth, columns.lag_depth[k]);
        ASSERT_EQ(item.operation, columns.operation[k]);
        ASSERT_EQ(item.values[0], columns.values[0][k]);
        ASSERT_NEAR(item.values[1], columns.values[1][k], 1e-4f);
        ASSERT_NEAR(item.values[2], columns.values[2][k], 0.01f);
    }
    EXPECT_TRUE(storage.sector_format);
}

// A logarithmic column is stored as ln(v) and comes back as e^ln(v).
TEST_F(SplitFiles, LogarithmicColumnsComeBackAsTheirValues) {
    RealtimeColumns columns = test_support::sample_columns(200, 2);
    test_support::write_split_files(
        base, columns, {ValueCoding::raw().logarithmic(false), ValueCoding::wavelet().logarithmic(false)});
    // The raw column must come back within 1e-4 and the wavelet column within 0.05, looser than
    // the 0.01 a plain wavelet column gets above.
    const std::vector<float> raw = loaded_column(0);
    const std::vector<float> wavelet = loaded_column(1);
    for (std::size_t k = 0; k < 200; ++k) {
        ASSERT_NEAR(raw[k], columns.values[0][k], 1e-4f) << k;
        ASSERT_NEAR(wavelet[k], columns.values[1][k], 0.05f) << k;
    }
}

// The stored column is taken as logarithms as it is: (0.0, 1.0) has the threshold 0.01.
TEST_F(SplitFiles, LogFlagAndFloorFlag) {
    // Writes the column's values unchanged, then sets the flags in place, so the reader takes the
    // stored numbers as logarithms.
    const auto load_stored_logarithms = [&](const std::vector<float>& stored, bool floor) {
        RealtimeColumns columns = test_support::sample_columns(stored.size(), 1);
        columns.values[0] = stored;
        auto pieces = test_support::split_pieces(columns);
        pieces[1].bytes[4] = 1;     // the log flag, right after the record count
        pieces[1].bytes[5] = floor; // the floor flag
        for (const auto& piece : pieces) {
            write_bytes_file(base + piece.suffix, piece.bytes);
        }
        return loaded_column();
    };
    const float e = static_cast<float>(k_e);
    // Without the floor flag, {0, 1} gives {e^0, e^1} = {1, e}.
    EXPECT_EQ(load_stored_logarithms({0.0f, 1.0f}, false), (std::vector<float>{1.0f, e}));
    // With the floor flag, the stored 0 comes back as 0 instead of 1.
    EXPECT_EQ(load_stored_logarithms({0.0f, 1.0f}, true), (std::vector<float>{0.0f, e}));
    // An all-equal column {2, 2, 2} with the floor flag comes back as e^2 in every record.
    EXPECT_EQ(load_stored_logarithms({2.0f, 2.0f, 2.0f}, true),
              std::vector<float>(3, static_cast<float>(std::pow(k_e, 2.0))));
    // A stored 0.01, equal to the threshold, is not zeroed, so only values below it are. The
    // results are compared exactly, so the loader's exponent must round to the same float.
    EXPECT_EQ(load_stored_logarithms({0.0f, 0.01f, 1.0f}, true),
              (std::vector<float>{0.0f, static_cast<float>(std::exp(double{0.01f})), e}));
}

TEST_F(SplitFiles, WriterFloorsValuesWithoutLogarithm) {
    // 0 has no logarithm and must come back exactly 0, while 10 and 100 return within tolerances
    // that grow with the value.
    write_single_column({0.0f, 10.0f, 100.0f}, ValueCoding::quantized(2).logarithmic(true));
    const std::vector<float> values = loaded_column();
    EXPECT_EQ(values[0], 0.0f);
    EXPECT_NEAR(values[1], 10.0f, 0.01f);
    EXPECT_NEAR(values[2], 100.0f, 0.1f);
}

// Only as many columns are read as the storage has parameters after merging repeated keys.
TEST_F(SplitFiles, RepeatedParameterReadsOneColumn) {
    RealtimeColumns columns = test_support::sample_columns(30, 3);
    // params[1] gets params[0]'s key in another case, so three written columns should give two
    // parameters.
    columns.params[1].key = "Param0";
    test_support::write_split_files(base, columns);
    FileStorage storage;
    load_split_files(storage, base);
    ASSERT_EQ(storage.param_count(), 2);
    // The surviving second parameter carries the third column's values, so the repeated column was
    // skipped and not stored in its place.
    EXPECT_EQ(storage.record(static_cast<std::int32_t>(29))->values[1], columns.values[2][29]);
}

TEST_F(SplitFiles, ReplacesHeldRecords) {
    FileStorage storage;
    test_support::write_split_files(base, test_support::sample_columns(40, 2));
    load_split_files(storage, base);
    const RealtimeColumns other = test_support::sample_columns(5, 2, 42);
    // The new pieces overwrite the old ones under the same base, and the same storage loads them
    // again.
    test_support::write_split_files(base, other);
    load_split_files(storage, base);
    ASSERT_EQ(storage.param_count(), 2);
    ASSERT_EQ(storage.record_count(), 5);
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(storage.record(static_cast<std::int32_t>(k))->time, other.time[k]);
        const std::span<const float> values = storage.record(static_cast<std::int32_t>(k))->values;
        // The span is copied into a vector so that each record's whole value row is compared at
        // once.
        EXPECT_EQ(std::vector<float>(values.begin(), values.end()),
                  (std::vector<float>{other.values[0][k], other.values[1][k]}));
    }
}

TEST_F(SplitFiles, MissingEmptyAndShortPiecesFailWithFileErrors) {
    const RealtimeColumns columns = test_support::sample_columns(10, 1);
    // Each case damages one piece: removed (null), empty, three bytes where more must be read, or
    // text the reader runs past the end of. The messages are compared whole.
    const struct {
        const char* suffix;
        const char* bytes; // null: the piece is missing
        const char* message;
    } cases[] = {
        {".text", nullptr, "Файл не найден!"},
        {".operation", nullptr, "Файл не найден!"},
        {".depth_z", "", "InputMappedFile::open: (h_file_mapping == NULL)"},
        {".params", "\x02\x00\x00", "InputMappedFile::read: eof"},
        {".text", "no end", "InputMappedFile::read: eof"},
    };
    for (const auto& c : cases) {
        // The pieces are written again for each case, so only the piece of the current case is
        // damaged.
        test_support::write_split_files(base, columns);
        if (c.bytes == nullptr) {
            std::filesystem::remove(base + c.suffix);
        } else {
            write_bytes_file(base + c.suffix, c.bytes);
        }
        FileStorage storage;
        EXPECT_THAT([&] { load_split_files(storage, base); },
                    ThrowsMessage<std::runtime_error>(testing::Eq(c.message)))
            << c.suffix;
    }
}

TEST_F(SplitFiles, PiecesThatDisagreeWithRecordCountNameThePiece) {
    const struct {
        const char* suffix;
        void (*change)(RealtimeColumns&);
        const char* problem;
    } cases[] = {
        {".time", [](RealtimeColumns& c) { c.time.resize(3); }, "column of 3 elements where 10"},
        {".depth_cur", [](RealtimeColumns& c) { c.depth_cur.resize(11); }, "column of 11 elements where 10"},
        {".operation", [](RealtimeColumns& c) { c.operation.clear(); }, "column of 0 elements where 10"},
        {".values", [](RealtimeColumns& c) { c.values[0].resize(9); }, "column of 9 elements where 10"},
    };
    for (const auto& c : cases) {
        RealtimeColumns columns = test_support::sample_columns(10, 1);
        // Pieces are made from the good columns, and only the piece with the case's suffix is
        // replaced by its damaged version, so every other piece still agrees with the record
        // count.
        auto pieces = test_support::split_pieces(columns);
        c.change(columns);
        for (const auto& damaged : test_support::split_pieces(columns)) {
            if (damaged.suffix == c.suffix) {
                std::find_if(pieces.begin(), pieces.end(), [&](auto& p) {
                    return p.suffix == c.suffix;
                })->bytes = damaged.bytes;
            }
        }
        for (const auto& piece : pieces) {
            write_bytes_file(base + piece.suffix, piece.bytes);
        }
        FileStorage storage;
        EXPECT_THAT([&] { load_split_files(storage, base); },
                    ThrowsMessage<FileStorageException>(
                        testing::AllOf(HasSubstr(c.problem), HasSubstr("\"" + base + c.suffix + "\""))))
            << c.suffix;
    }
}

// A record count of four billion in x.values with ten times in x.time is refused before any
// record is made.
TEST_F(SplitFiles, RecordCountNotBackedByTimePieceIsRefused) {
    const RealtimeColumns columns = test_support::sample_columns(10, 0);
    test_support::write_split_files(base, columns);
    // The four 0xFF bytes are the whole .values piece; read as an unsigned 32-bit count they give
    // 4294967295, which is held against the ten times.
    write_bytes_file(base + ".values", std::string("\xFF\xFF\xFF\xFF", 4));
    FileStorage storage;
    EXPECT_THAT([&] { load_split_files(storage, base); },
                ThrowsMessage<FileStorageException>(HasSubstr("column of 10 elements where 4294967295")));
    // The refusal left the storage with no records.
    EXPECT_EQ(storage.record_count(), 0);
}

} // namespace
