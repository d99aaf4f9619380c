#include "export/export_file.h"
#include "export/open_realtime_file.h"
#include "library/encoding.h"
#include "library/time_works.h"
#include "tests/export/strict_readers.h"
#include "tests/realtime/sector_bytes.h"
#include "tests/support/drilling_samples.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

using test_support::drilling_records;

struct Exported {
    LasFile las;
    std::vector<std::vector<std::string>> csv;
};

Exported export_both(const std::string& file, const TempFolder& folder, ExportRequest request = {}) {
    const auto opened = open_realtime_file(file);
    request.format = ExportFormat::las;
    export_file(opened, file, request, folder / "out.las");
    request.format = ExportFormat::csv;
    export_file(opened, file, request, folder / "out.csv");
    return {read_strict_las(read_file(folder / "out.las")), read_strict_csv(read_file(folder / "out.csv"))};
}

// Checks that both exports hold every record and value of the storage, to float32 precision, and
// the index of the file's kind.
void expect_same_data(const FileStorage& storage, const Exported& exported, IndexKind index) {
    const auto records = static_cast<std::size_t>(storage.record_count());
    const auto params = static_cast<std::size_t>(storage.param_count());
    ASSERT_EQ(exported.las.curves.size(), params + 1);
    ASSERT_EQ(exported.las.rows.size(), records);
    ASSERT_EQ(exported.csv.size(), records + 2);
    ASSERT_EQ(exported.csv[0].size(), params + 6);
    for (std::size_t r = 0; r < records; ++r) {
        const auto& record = *storage.record(static_cast<std::int32_t>(r));
        const auto& las = exported.las.rows[r];
        const auto& csv = exported.csv[r + 2];
        const double expected_index = index == IndexKind::time    ? static_cast<double>(record.time)
                                      : index == IndexKind::depth ? record.depth_z
                                                                  : record.lag_depth;
        EXPECT_EQ(index == IndexKind::time ? las[0] : static_cast<float>(las[0]), expected_index) << r;
        EXPECT_EQ(csv[1], std::to_string(record.time));
        EXPECT_EQ(csv_float(csv[2]), record.depth_z);
        EXPECT_EQ(csv_float(csv[3]), record.depth_cur);
        EXPECT_EQ(csv_float(csv[4]), record.lag_depth);
        EXPECT_EQ(csv[5], std::to_string(record.operation));
        for (std::size_t p = 0; p < params; ++p) {
            EXPECT_EQ(static_cast<float>(las[p + 1]), record.values[p]) << r << " " << p;
            EXPECT_EQ(csv_float(csv[p + 6]), record.values[p]) << r << " " << p;
        }
    }
}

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
        EXPECT_EQ(exported.csv[2][0], "2026-12-01 08:00:00");
        EXPECT_EQ(exported.csv[1][6], "Глубина долота, м") << "the parameter's texts name its unit";
    }
}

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
    EXPECT_EQ(exported.las.curves[8].mnemonic, "Gaz");
    EXPECT_EQ(exported.las.curves[1].description, "name a.b, unit");
    ASSERT_EQ(exported.las.parameters.size(), 2u);
    EXPECT_EQ(exported.las.parameters[0].data, "7: east");
    EXPECT_NE(exported.las.parameters[0].mnemonic, exported.las.parameters[1].mnemonic);
    EXPECT_EQ(exported.csv[0][12], "x,\"y\"");
    EXPECT_EQ(exported.csv[0][13], "Газ");
}

TEST(Export, EmptyFilesGiveValidFilesWithoutDataLines) {
    TempFolder folder;
    FileStorage no_records;
    fill_params(no_records, {"a", "b"}, 0);
    no_records.write_file(folder / "no_records.realtim");
    write_file(folder / "zero_bytes.realtim", "");
    for (const auto* name : {"no_records.realtim", "zero_bytes.realtim"}) {
        SCOPED_TRACE(name);
        const auto exported = export_both(folder / name, folder);
        EXPECT_TRUE(exported.las.rows.empty());
        EXPECT_EQ(exported.csv.size(), 2u);
    }
}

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
    EXPECT_EQ(static_cast<float>(exported.las.rows[0][1]), storage.record(1)->values[2]);
    EXPECT_EQ(exported.las.well["STEP"].data, "7");
    EXPECT_EQ((std::vector<std::string>(exported.csv[0].begin() + 6, exported.csv[0].end())),
              (std::vector<std::string>{"c", "a"}));

    request.keys = {"nope"};
    EXPECT_THROW(export_file(open_realtime_file(folder / "f.realtim"), folder / "f.realtim", request,
                             folder / "x.las"),
                 std::invalid_argument);
}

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
