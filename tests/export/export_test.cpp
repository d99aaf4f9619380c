/*
 * Exports realtime files of every kind and form to LAS and CSV, reads both back with strict
 * readers and checks them against the storage that was written. Each test fills a FileStorage,
 * writes it into a temporary folder and hands the path to export_both, which opens the file once
 * and exports it twice with one request, changing only the format. expect_same_data then walks the
 * storage record by record. It matches CSV rows one to one, and LAS rows only for records whose
 * index value is finite. fill_params supplies parameters and records whose times, depths and
 * values follow simple formulas.
 */
#include "export/export_file.h"
#include "library/encoding.h"
#include "library/time_works.h"
#include "realtime/compressed/open_realtime_file.h"
#include "tests/export/strict_readers.h"
#include "tests/realtime/sector_bytes.h"
#include "tests/support/comma_locale.h"
#include "tests/support/drilling_samples.h"
#include "tests/support/realtime_columns.h"
#include "tests/support/single_stream_writer.h"
#include "tests/support/split_writer.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

using test_support::drilling_records;

// Both exports of one file as the strict readers parse them. The CSV is a table of fields whose
// first two rows are headers: keys in the first, parameter texts in the second.
struct Exported {
    LasFile las;
    std::vector<std::vector<std::string>> csv;
};

// The request is taken by value, so setting the format here leaves the caller's copy alone. Each
// call overwrites out.las and out.csv, so a test that exports twice reads only the latest pair.
Exported export_both(const std::string& file, const TempFolder& folder, ExportRequest request = {}) {
    const auto opened = open_realtime_file(file);
    request.format = ExportFormat::las;
    export_file(opened, file, request, folder / "out.las");
    request.format = ExportFormat::csv;
    export_file(opened, file, request, folder / "out.csv");
    return {read_strict_las(read_file(folder / "out.las")), read_strict_csv(read_file(folder / "out.csv"))};
}

// A value as an export read back: NaN (missing) for a value that is not finite.
bool same_value(double read, float stored) {
    // The read double is narrowed to float before comparing, because the export carries float32
    // precision. A stored infinity counts as not finite here, so it must read back as NaN, the
    // same as a stored NaN.
    return std::isfinite(stored) ? static_cast<float>(read) == stored && !std::isnan(read) : std::isnan(read);
}

// Checks that both exports hold every record and value of the storage, to float32 precision, and
// the index of the file's kind; a depth log leaves out the records without a depth.
void expect_same_data(const FileStorage& storage, const Exported& exported, IndexKind index) {
    // The LAS has one curve per parameter plus the index curve. The CSV has two header rows and
    // then one row per record, with six leading columns before the parameters: date-time, time,
    // depth_z, depth_cur, lag_depth and operation.
    const auto records = static_cast<std::size_t>(storage.record_count());
    const auto params = static_cast<std::size_t>(storage.param_count());
    ASSERT_EQ(exported.las.curves.size(), params + 1);
    ASSERT_EQ(exported.csv.size(), records + 2);
    ASSERT_EQ(exported.csv[0].size(), params + 6);
    // row counts LAS rows apart from r, because the LAS skips records whose index is not finite
    // while the CSV keeps every record.
    std::size_t row = 0;
    for (std::size_t r = 0; r < records; ++r) {
        const auto& record = *storage.record(static_cast<std::int32_t>(r));
        const auto& csv = exported.csv[r + 2];
        EXPECT_EQ(csv[1], std::to_string(record.time));
        // An empty CSV field stands for a missing value and is compared as NaN.
        for (const auto& [field, value] :
             {std::pair{csv[2], record.depth_z}, std::pair{csv[3], record.depth_cur},
              std::pair{csv[4], record.lag_depth}})
            EXPECT_TRUE(same_value(field.empty() ? std::nan("") : csv_float(field), value))
                << r << " " << field;
        EXPECT_EQ(csv[5], std::to_string(record.operation));
        for (std::size_t p = 0; p < params; ++p) {
            const auto& field = csv[p + 6];
            EXPECT_TRUE(same_value(field.empty() ? std::nan("") : csv_float(field), record.values[p]))
                << r << " " << p << " " << field;
        }
        // The index column holds the time for a time log, depth_z for a depth log and lag_depth
        // otherwise.
        const double expected_index = index == IndexKind::time    ? static_cast<double>(record.time)
                                      : index == IndexKind::depth ? record.depth_z
                                                                  : record.lag_depth;
        // A record with no finite index has no LAS row, so only its CSV row is checked.
        if (!std::isfinite(expected_index))
            continue;
        ASSERT_LT(row, exported.las.rows.size());
        const auto& las = exported.las.rows[row++];
        // A time index is compared exactly as a double; a depth index is compared after narrowing
        // to float, the precision it was stored in.
        EXPECT_EQ(index == IndexKind::time ? las[0] : static_cast<float>(las[0]), expected_index) << r;
        for (std::size_t p = 0; p < params; ++p)
            EXPECT_TRUE(same_value(las[p + 1], record.values[p])) << r << " " << p << " " << las[p + 1];
    }
    // Every LAS row must have been matched to a record, so the LAS holds no extra rows.
    EXPECT_EQ(row, exported.las.rows.size());
}

// Record r gets time 5000 + 7r, depth_z 1 + 0.1r, depth_cur 0.5r, lag_depth 2 + r and operation r
// mod 9. For example, record 2 has time 5014, depth_z 1.2 and operation 2. Value p is p/3 less a
// tiny r-dependent term, and parameter 1 also gets 3e19 added, a value written with an exponent.
void fill_params(FileStorage& storage, const std::vector<std::string>& keys, std::int32_t records) {
    for (const auto& key : keys)
        storage.add_param({{"name " + key, "unit", ""}, key, 0.0f, 1.0f});
    for (std::int32_t r = 0; r < records; ++r) {
        const auto index = storage.add_record({static_cast<std::uint32_t>(5000 + 7 * r),
                                               1.0f + 0.1f * r,
                                               0.5f * r,
                                               2.0f + r,
                                               static_cast<std::uint8_t>(r % 9),
                                               {}});
        auto values = storage.values(index);
        for (std::size_t p = 0; p < values.size(); ++p)
            values[p] = static_cast<float>(p) / 3.0f - static_cast<float>(r) * 1e-7f + 3e19f * (p == 1);
    }
}

// The same records are written in each of the three kinds. The export's index follows the
// extension, even in upper case, and the first LAS curve is TIME or DEPT to match.
TEST(Export, ReadsBackTheSameNumbersAndIndexForEveryIndexKind) {
    const struct {
        const char* name;
        IndexKind index;
    } cases[] = {{"drilling.realtim", IndexKind::time},
                 {"drilling.realdep", IndexKind::depth},
                 {"drilling.REALLAG", IndexKind::lag_depth}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        FileStorage storage;
        test_support::fill_drilling_storage(
            storage, drilling_records(lib::to_seconds(2026, 12, 1, 8, 0, 0), 300, 1200.0f, 7));
        storage.write_file(folder / c.name);
        const auto exported = export_both(folder / c.name, folder);
        expect_same_data(storage, exported, c.index);
        EXPECT_EQ(exported.las.curves[0].mnemonic, c.index == IndexKind::time ? "TIME" : "DEPT");
        // The first CSV field of the first record is the start time given to drilling_records, as
        // a date and time.
        EXPECT_EQ(exported.csv[2][0], "2026-12-01 08:00:00");
        EXPECT_EQ(exported.csv[1][6], "Глубина долота, м") << "the parameter's texts name its unit";
    }
}

// As many parameters as k_max_params allows, all carried through both formats with every value
// intact.
TEST(Export, OneHundredTwentyEightParameters) {
    TempFolder folder;
    FileStorage storage;
    std::vector<std::string> keys;
    for (int p = 0; p < FileStorage::k_max_params; ++p)
        keys.push_back("P" + std::to_string(p));
    fill_params(storage, keys, 20);
    storage.write_file(folder / "wide.realtim");
    expect_same_data(storage, export_both(folder / "wide.realtim", folder), IndexKind::time);
}

// Keys that become the same once made legal: dots, colons, spaces and underscores, a reserved
// name, an empty key, a key with a comma and quotes, and Cyrillic keys in cp1251. The LAS must
// still give distinct mnemonics.
TEST(Export, KeysThatCollideAfterMakingThemLegalStayApart) {
    TempFolder folder;
    FileStorage storage;
    const std::vector<std::string> keys = {"a.b",
                                           "a:b",
                                           "A B",
                                           "a_b",
                                           "time",
                                           "",
                                           "x,\"y\"",
                                           lib::utf8_to_cp1251("Газ"),
                                           lib::utf8_to_cp1251("газ 2")};
    fill_params(storage, keys, 3);
    storage.text_values.set("well name", "7: east");
    storage.text_values.set("well.name", "x");
    storage.write_file(folder / "keys.realtim");
    const auto exported = export_both(folder / "keys.realtim", folder);
    expect_same_data(storage, exported, IndexKind::time); // the strict reader refuses twin mnemonics
    // Curve 8 belongs to key 7, since curve 0 is the index; its Cyrillic letters come out spelled
    // in Latin.
    EXPECT_EQ(exported.las.curves[8].mnemonic, "Gaz");
    EXPECT_EQ(exported.las.curves[1].description, "name a.b, unit");
    ASSERT_EQ(exported.las.parameters.size(), 2u);
    // The export replaces the colon with a look-alike character.
    EXPECT_EQ(exported.las.parameters[0].data, "7꞉ east") << "a colon would end the value for readers";
    EXPECT_NE(exported.las.parameters[0].mnemonic, exported.las.parameters[1].mnemonic);
    // Column 12 is key 6, because six columns lead. Its comma and quotes survive CSV quoting
    // unchanged, and the cp1251 key in column 13 reads back as UTF-8.
    EXPECT_EQ(exported.csv[0][12], "x,\"y\"");
    EXPECT_EQ(exported.csv[0][13], "Газ");
}

// Three inputs: a storage with parameters but no records, a zero-byte file, and a depth log whose
// records all lack depth_z. None of them gives LAS data lines. The CSV has its two header rows,
// plus three record rows for the depth log, since the CSV keeps records the LAS cannot place.
TEST(Export, EmptyFilesGiveValidFilesWithoutDataLines) {
    TempFolder folder;
    FileStorage no_records;
    fill_params(no_records, {"a", "b"}, 0);
    no_records.write_file(folder / "no_records.realtim");
    write_file(folder / "zero_bytes.realtim", "");
    FileStorage no_depths; // records, but none a depth log can place
    fill_params(no_depths, {"a"}, 0);
    for (int r = 0; r < 3; ++r)
        no_depths.add_record({86400, std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f, 0, {}});
    no_depths.write_file(folder / "no_depths.realdep");
    for (const auto* name : {"no_records.realtim", "zero_bytes.realtim", "no_depths.realdep"}) {
        SCOPED_TRACE(name);
        const auto exported = export_both(folder / name, folder);
        EXPECT_TRUE(exported.las.rows.empty());
        EXPECT_EQ(exported.csv.size(), name == std::string("no_depths.realdep") ? 5u : 2u);
    }
}

// Keys match regardless of case, so "C" picks c, and their order sets the column order. The range
// 5007 to 5021 includes both ends, giving records 1 to 3 with times 5007, 5014 and 5021.
TEST(Export, ParametersInTheOrderAskedAndRecordsInTheTimeRange) {
    TempFolder folder;
    FileStorage storage;
    fill_params(storage, {"a", "b", "c"}, 10); // times 5000, 5007, ... 5063
    storage.write_file(folder / "f.realtim");
    ExportRequest request;
    request.keys = {"C", "a"};
    request.range = {5007, 5021};
    auto exported = export_both(folder / "f.realtim", folder, request);
    ASSERT_EQ(exported.las.rows.size(), 3u);
    EXPECT_EQ(exported.las.rows[0][0], 5007.0);
    EXPECT_EQ(exported.las.rows[2][0], 5021.0);
    // LAS column 1 is the first key asked for, c, which is parameter 2 of record 1.
    EXPECT_EQ(static_cast<float>(exported.las.rows[0][1]), storage.record(1)->values[2]);
    // STEP is the 7-second spacing between the selected times.
    EXPECT_EQ(exported.las.well["STEP"].data, "7");
    EXPECT_EQ((std::vector<std::string>(exported.csv[0].begin() + 6, exported.csv[0].end())),
              (std::vector<std::string>{"c", "a"}));

    // A key that names no parameter makes the export throw instead of writing a file.
    request.keys = {"nope"};
    EXPECT_THROW(export_file(open_realtime_file(folder / "f.realtim"), folder / "f.realtim", request,
                             folder / "x.las"),
                 std::invalid_argument);
}

// Single-stream compressed files, a split file opened through either its .values file or its base
// name, and a file with only a compressed extension. Each opens with the index kind its name gives
// and exports the data it holds.
TEST(Export, EveryFormOfAFileExportsAlongTheIndexOfItsKind) {
    TempFolder folder;
    const auto columns = test_support::sample_columns(40, 5);
    test_support::write_single_stream_file(folder / "a.realdep.compr1", columns);
    test_support::write_single_stream_file(folder / "b.realdep.newcompr1", columns);
    test_support::write_single_stream_file(folder / "c.reallag.newcompr1", columns);
    test_support::write_split_files(folder / "d.reallag", columns);
    test_support::write_single_stream_file(folder / "e.newcompr1", columns);
    const struct {
        const char* name;
        IndexKind index;
    } cases[] = {{"a.realdep.compr1", IndexKind::depth},        {"b.realdep.newcompr1", IndexKind::depth},
                 {"c.reallag.newcompr1", IndexKind::lag_depth}, {"d.reallag.values", IndexKind::lag_depth},
                 {"d.reallag", IndexKind::lag_depth},           {"e.newcompr1", IndexKind::time}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto opened = open_realtime_file(folder / c.name);
        EXPECT_EQ(opened.index, c.index);
        const auto exported = export_both(folder / c.name, folder);
        expect_same_data(*opened.storage, exported, c.index);
        EXPECT_EQ(exported.las.curves[0].mnemonic, c.index == IndexKind::time ? "TIME" : "DEPT");
    }
}

// Values a writer may get wrong: not finite, extreme, negative zero, the usual null value itself.
TEST(Export, HardValuesReadBackAndNoRealValueReadsAsMissing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> hard = {
        -999.25f, -1999.25f,      nan,         inf,        -inf,         3.4028235e38f, -3.4028235e38f,
        1e-45f,   1.1754944e-38f, -0.0f,       1e7f,       123456789.0f, 0.001f,        9.99e-4f,
        0.1f,     12345.5f,       -0.3333333f, 16777217.0f};
    TempFolder folder;
    FileStorage storage;
    fill_params(storage, {"a", "b"}, 0);
    for (std::size_t r = 0; r < hard.size(); ++r) {
        // The first record has no depth: a depth log cannot place it.
        const float depth = r == 0 ? nan : 100.0f + static_cast<float>(r);
        const auto index =
            storage.add_record({static_cast<std::uint32_t>(86400 + r), depth, hard[r], hard[r], 0, {}});
        // Parameter a holds the hard values in order and b holds them reversed, so every hard
        // value also sits in another record and column.
        storage.values(index)[0] = hard[r];
        storage.values(index)[1] = hard[hard.size() - 1 - r];
    }
    // The sector form zeroes a record holding such values; the compressed form keeps them.
    const auto path = folder / "hard.realdep.newcompr1";
    test_support::write_single_stream_file(path, test_support::columns_of(storage));
    const auto opened = open_realtime_file(path);
    // Read back from the compressed form, record 2's NaN stays missing, while record 0's -999.25
    // is a real value.
    ASSERT_TRUE(std::isnan(opened.storage->record(2)->values[0]));
    ASSERT_EQ(opened.storage->record(0)->values[0], -999.25f);
    auto exported = export_both(path, folder);
    expect_same_data(*opened.storage, exported, IndexKind::depth);
    // -999.25 and -1999.25 are real values in this file, so the null value must differ from both,
    // and -2999.25 is expected. STRT is 101 because record 0 has no depth and the first placed
    // record is r = 1.
    EXPECT_EQ(exported.las.well["NULL"].data, "-2999.25");
    EXPECT_EQ(exported.las.well["STRT"].data, "101");
    EXPECT_EQ(exported.las.well["STEP"].data, "1");
}

// The same under the user's locale: a decimal comma there changes nothing in the export.
TEST(Export, StepJoinsStartAndStopInWholeSteps) {
    const struct {
        const char* name;
        std::vector<float> depths;
        const char* step;
    } cases[] = {
        {"tenths", {}, "0.1"},
        {"large", {0.0f, 12345.5f, 24691.0f, 37036.5f}, "12345.5"},
        {"falling", {30.0f, 29.75f, 29.5f, 29.25f}, "-0.25"},
        {"whole tens", {100.0f, 110.0f, 120.0f, 130.0f}, "10"},
        {"falling hundreds", {1000.0f, 900.0f, 800.0f}, "-100"},
        {"irregular", {1.0f, 2.0f, 4.0f}, "0"},
        {"one record", {5.0f}, "0"},
        {"standing", {5.0f, 5.0f, 5.0f}, "0"},
    };
    for (const bool comma : {false, true}) {
        std::optional<CommaDecimalLocale> locale;
        if (comma) {
            locale.emplace();
            // GTEST_SKIP ends the whole test, after the cases without the locale have already run.
            if (!locale->active)
                GTEST_SKIP() << "no locale with a decimal comma can be had here";
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (comma ? " under a decimal comma" : ""));
            auto depths = c.depths;
            if (depths.empty()) {
                for (int i = 0; i <= 2000; ++i) // 0.1 m steps in float32: no difference is exactly 0.1
                    depths.push_back(1000.0f + 0.1f * static_cast<float>(i));
            }
            TempFolder folder;
            FileStorage storage;
            fill_params(storage, {"a"}, 0);
            for (std::size_t r = 0; r < depths.size(); ++r)
                storage.add_record({static_cast<std::uint32_t>(86400 + r), depths[r], 0.0f, 0.0f, 0, {}});
            storage.write_file(folder / "f.realdep");
            auto exported = export_both(folder / "f.realdep", folder); // the reader checks STRT, STOP, STEP
            EXPECT_EQ(exported.las.well["STEP"].data, c.step);
        }
    }
}

// In LAS header lines, control characters become spaces or, at the end of a value, are dropped.
// Colons become the look-alike character, and in a mnemonic every run of such characters becomes
// one underscore.
TEST(Export, HeaderLinesHoldNoControlCharactersAndNoColons) {
    TempFolder folder;
    FileStorage storage;
    storage.add_param({{"name\f1", "unit\v", "x\x1C: y"}, "key\f:1", 0.0f, 1.0f});
    storage.add_record({86400, 1.0f, 1.0f, 1.0f, 0, {}});
    storage.text_values.set("start:time\x1C", "08:30\f\x7F");
    folder.make_folder("data/area:1/well\v2");
    storage.write_file(folder / "data/area:1/well\v2/f.realtim");
    ExportRequest request;
    // data_folder marks where the area and well folders begin in the file's path.
    request.data_folder = folder / "data";
    auto exported = export_both(folder / "data/area:1/well\v2/f.realtim", folder, request);
    expect_same_data(storage, exported, IndexKind::time);
    EXPECT_EQ(exported.las.well["FLD"].data, "area꞉1");
    EXPECT_EQ(exported.las.well["WELL"].data, "well 2");
    EXPECT_EQ(exported.las.curves[1].mnemonic, "key_1");
    EXPECT_EQ(exported.las.curves[1].description, "name 1, unit , x ꞉ y");
    ASSERT_EQ(exported.las.parameters.size(), 1u);
    EXPECT_EQ(exported.las.parameters[0].data, "08꞉30");
    EXPECT_EQ(exported.las.parameters[0].description, "start꞉time");
}

// Times count seconds from 1969-12-31, so 0 is that midnight and 86400 is 1970-01-01. The whole
// uint32 range maps to dates up to 2106. 2100 is not a leap year, so March 1 follows February 28.
TEST(Export, EveryTimeIsADateOfTheCalendar) {
    const struct {
        std::uint32_t time;
        const char* date_time;
    } cases[] = {
        {0, "1969-12-31 00:00:00"},
        {86399, "1969-12-31 23:59:59"},
        {86400, "1970-01-01 00:00:00"},
        {lib::to_seconds(2100, 2, 28, 23, 59, 59), "2100-02-28 23:59:59"},
        {lib::to_seconds(2100, 3, 1, 0, 0, 0), "2100-03-01 00:00:00"},
        {4294967295u, "2106-02-05 06:28:15"},
    };
    TempFolder folder;
    FileStorage storage;
    fill_params(storage, {"a"}, 0);
    for (const auto& c : cases)
        storage.add_record({c.time, 1.0f, 1.0f, 1.0f, 0, {}});
    storage.write_file(folder / "f.realtim");
    auto exported = export_both(folder / "f.realtim", folder);
    for (std::size_t r = 0; r < std::size(cases); ++r)
        EXPECT_EQ(exported.csv[r + 2][0], cases[r].date_time);
    // The LAS DATE is the first record's day, written day.month.year.
    EXPECT_EQ(exported.las.well["DATE"].data, "31.12.1969");
}

// Under data_folder the folders area/well give FLD and WELL, even though data_folder ends with a
// slash here. A file outside data_folder gets an empty WELL.
TEST(Export, WellAndAreaFromTheDataFolderLayout) {
    TempFolder folder;
    FileStorage storage;
    fill_params(storage, {"a"}, 2);
    folder.make_folder("data/Северная/12");
    folder.make_folder("elsewhere");
    storage.write_file(folder / "data/Северная/12/f.realtim");
    storage.write_file(folder / "elsewhere/f.realtim");
    ExportRequest request;
    request.data_folder = folder / "data/";
    auto las = export_both(folder / "data/Северная/12/f.realtim", folder, request).las;
    EXPECT_EQ(las.well["WELL"].data, "12");
    EXPECT_EQ(las.well["FLD"].data, "Северная");
    las = export_both(folder / "elsewhere/f.realtim", folder, request).las;
    EXPECT_EQ(las.well["WELL"].data, "");
}

} // namespace
