/*
 * Checks wells_by_freshness, which lists each area/well folder under the data folder with the time
 * of the newest record in its realtime files, its age, and whether it is quiet. Wells come quiet
 * first, then least recent first, then in natural name order. A WellFileIndex answers for a file
 * only while its recorded time and records end still match the file; otherwise the file itself is
 * read. Also checks is_quiet, age_text and quiet_minutes_setting.
 */
#include "pipeline/well_file_index.h"
#include "pipeline/well_freshness.h"
#include "realtime/file_storage.h"
#include "realtime/sector_file_append.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

// A fixed "now", so ages and quiet states do not depend on the clock.
constexpr std::uint32_t k_now = 1'800'000'000;

// A well file written as the merge writes it, with records at the given times and text values of
// about text_bytes.
void write_well_file(const std::string& path, std::vector<std::uint32_t> times, std::size_t text_bytes = 0) {
    // FileStorage::write_file is given a path whose folders may not exist yet.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FileStorage storage;
    storage.add_param({{"", "", ""}, "a", 0.0f, 100.0f});
    for (const auto time : times) {
        FileStorageItem fields;
        fields.time = time;
        storage.add_record(fields);
    }
    storage.text_values.set("well", "x");
    // Adds text values of 10000 bytes until at least text_bytes are added, e.g. 200 << 10 = 204800
    // gives 21 values.
    for (std::size_t i = 0; i * 10000 < text_bytes; ++i)
        storage.text_values.set("long" + std::to_string(i), std::string(10000, 'x'));
    storage.write_file(path);
}

// Turns ages in seconds into record times before k_now.
std::vector<std::uint32_t> times_before_now(std::initializer_list<std::uint32_t> seconds_ago) {
    std::vector<std::uint32_t> times;
    for (const auto ago : seconds_ago)
        times.push_back(k_now - ago);
    return times;
}

TEST(WellFreshness, QuietWellsFirstThenLeastRecent) {
    TempFolder data;
    WellFileIndex no_index(data / "none.wells");
    // With 120 quiet minutes (7200 s), "fresh" is 600 s old and not quiet, while "quiet" is 10800
    // s old and quiet.
    write_well_file(data / "A/fresh/1.realtim", times_before_now({7200, 3600, 600}));
    write_well_file(data / "A/quiet/1.realtim", times_before_now({20000, 10800}));
    // The newest of all the well's realtime files counts, whatever their index.
    write_well_file(data / "B/two_files/1.realtim", times_before_now({9000}));
    // The .realdep record 60 s old is newer than the .realtim one, so it sets the well's newest
    // time.
    write_well_file(data / "B/two_files/1.realdep", times_before_now({9000, 60}));
    // The expected results give this text file no part in the well's newest time.
    write_file(data / "B/two_files/1.realtim.txt", "not a realtime file");
    // A well folder with no realtime file has no newest time, counts as quiet and has age 0.
    data.make_folder("B/no_data");
    write_file(data / "B/no_data/notes.txt", "x");

    const auto wells = wells_by_freshness(data.path(), no_index, k_now, 120);
    struct Expected {
        const char* area;
        const char* well;
        std::optional<std::uint32_t> newest;
        bool quiet;
    };
    // A well without records comes first, then the quiet well, then the wells that are not quiet,
    // oldest first.
    const Expected expected[] = {{"B", "no_data", std::nullopt, true},
                                 {"A", "quiet", k_now - 10800, true},
                                 {"A", "fresh", k_now - 600, false},
                                 {"B", "two_files", k_now - 60, false}};
    ASSERT_EQ(wells.size(), std::size(expected));
    for (std::size_t i = 0; i < wells.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(wells[i].area, expected[i].area);
        EXPECT_EQ(wells[i].well, expected[i].well);
        EXPECT_EQ(wells[i].newest, expected[i].newest);
        EXPECT_EQ(wells[i].quiet, expected[i].quiet);
        // Age is k_now minus the newest time, or 0 when there is none.
        EXPECT_EQ(wells[i].age, expected[i].newest ? k_now - *expected[i].newest : 0);
    }
}

// Wells that are equally old (here: all without records) come by area and well, numbers by value.
TEST(WellFreshness, EqualTimesInNaturalOrder) {
    TempFolder data;
    WellFileIndex no_index(data / "none.wells");
    // Natural order compares numbers by value, so area 9 comes before 10 and well 7 before 21.
    for (const char* well : {"Area 10/3", "Area 9/23", "Area 9/21", "Area 9/24", "Area 9/22", "Area 9/7"})
        data.make_folder(well);
    std::vector<std::string> names;
    for (const auto& well : wells_by_freshness(data.path(), no_index, k_now, 120))
        names.push_back(well.area + "/" + well.well);
    EXPECT_EQ(names, (std::vector<std::string>{"Area 9/7", "Area 9/21", "Area 9/22", "Area 9/23", "Area 9/24",
                                               "Area 10/3"}));
}

// The index answers for a file only while it vouches for it: the file is the one it recorded, and
// its last record, where the index says the records end, holds the index's time.
TEST(WellFreshness, IndexVouchesOnlyForTheFileItWasWrittenFor) {
    TempFolder data;
    const auto path = data / "A/W/1.realtim";
    // Text values beyond what is read at the end: only the index can answer for this file.
    write_well_file(path, times_before_now({5000, 4000}), 1200 << 10);
    // Where the records end after two records: the position the index records for the file.
    const auto records_end = records_end_after(path, 2);
    ASSERT_TRUE(records_end.has_value());
    {
        WellFileIndex index(data / "vouching.wells");
        index.record(path, {k_now - 4000, *records_end});
        EXPECT_EQ(newest_record_of_well(data / "A/W/", index), k_now - 4000);
    }
    // Rewritten without the long text, so the file can be read directly, and every untrue index
    // must be passed over for it.
    write_well_file(path, times_before_now({5000, 4000}));
    const struct {
        const char* name;
        std::uint32_t largest_time;
        std::int64_t records_end;
    } untrue[] = {{"time_shifted", k_now - 4000 + 100000, *records_end},
                  {"time_of_an_earlier_record", k_now - 5000, *records_end},
                  {"records_end_elsewhere", k_now - 4000, *records_end - 1},
                  {"no_records", 0, 0}};
    // Each index gives a time or records end the file does not match, yet the answer must still be
    // the file's own k_now - 4000.
    for (const auto& [name, largest_time, end] : untrue) {
        SCOPED_TRACE(name);
        WellFileIndex index(data / (std::string(name) + ".wells"));
        index.record(path, {largest_time, end});
        EXPECT_EQ(newest_record_of_well(data / "A/W/", index), k_now - 4000);
    }
    WellFileIndex index(data / "rewritten.wells");
    index.record(path, {k_now - 4000, *records_end});
    // The index still holds the old time and end, but a third record now follows them, so the
    // answer must come from the file: k_now - 3000.
    write_well_file(path, times_before_now({5000, 4000, 3000})); // rewritten since: no longer vouched for
    EXPECT_EQ(newest_record_of_well(data / "A/W/", index), k_now - 3000);
}

// Text values longer than the first look at the end reads are looked past.
TEST(WellFreshness, LongTextValuesAtTheEndOfAFileAreLookedPast) {
    TempFolder data;
    // 204800 bytes of text in 21 values.
    write_well_file(data / "A/W/1.realtim", times_before_now({5000, 4000}), 200 << 10);
    EXPECT_EQ(newest_record_of_well(data / "A/W/", WellFileIndex(data / "none.wells")), k_now - 4000);
}

// Well folders and well files linked from elsewhere in the data folder are the well's; links that
// lead out of the data folder are not followed.
TEST(WellFreshness, LinksAreFollowedWithinTheDataFolder) {
    TempFolder data;
    TempFolder outside;
    write_well_file(data / "A/W/1.realtim", times_before_now({600}));
    write_well_file(data / "store/files/kept.realtim", times_before_now({700}));
    write_well_file(outside / "W/1.realtim", times_before_now({800}));
    // Linked well and area folders inside the data folder appear as wells of their own, under the
    // link's name.
    std::filesystem::create_directory_symlink(data / "A/W", data / "A/linked_well");
    std::filesystem::create_directory_symlink(data / "A", data / "linked_area");
    data.make_folder("B/linked_file");
    std::filesystem::create_symlink(data / "store/files/kept.realtim", data / "B/linked_file/1.realtim");
    // A folder link that leads out of the data folder must give no well at all, and neither must a
    // link to the data folder itself.
    std::filesystem::create_directory_symlink(outside / "W", data / "B/outside_well");
    data.make_folder("B/outside_file");
    std::filesystem::create_symlink(outside / "W/1.realtim", data / "B/outside_file/1.realtim");
    std::filesystem::create_directory_symlink(data.path(), data / "B/data_folder_itself");

    std::vector<std::tuple<std::string, std::string, std::optional<std::uint32_t>>> seen;
    for (const auto& well : wells_by_freshness(data.path(), WellFileIndex(data / "none.wells"), k_now, 120))
        seen.emplace_back(well.area, well.well, well.newest);
    // "outside_file" is listed but has no newest time, since its file link leads outside; it comes
    // first, as quiet. At equal times, area order puts "B" before "store" and "A" before
    // "linked_area".
    const std::vector<std::tuple<std::string, std::string, std::optional<std::uint32_t>>> expected{
        {"B", "outside_file", std::nullopt},
        {"B", "linked_file", k_now - 700},
        {"store", "files", k_now - 700},
        {"A", "W", k_now - 600},
        {"A", "linked_well", k_now - 600},
        {"linked_area", "W", k_now - 600},
        {"linked_area", "linked_well", k_now - 600}};
    EXPECT_EQ(seen, expected);
}

TEST(WellFreshness, QuietAfterTheSetTime) {
    struct Case {
        std::optional<std::uint32_t> newest;
        std::uint32_t minutes;
        bool quiet;
    };
    // A well is quiet only when its age is above minutes * 60. 7200 s is not above 120 minutes,
    // but 7201 s is, and 1900 s is above 30 minutes. A record from the future is never quiet.
    const Case cases[] = {{std::nullopt, 120, true}, {k_now - 7200, 120, false}, {k_now - 7201, 120, true},
                          {k_now - 1900, 30, true},  {k_now + 500, 1, false},    {k_now, 1, false}};
    for (const auto& [newest, minutes, quiet] : cases) {
        SCOPED_TRACE(minutes);
        EXPECT_EQ(is_quiet(newest, k_now, minutes), quiet);
    }
}

TEST(WellFreshness, AgeForPeople) {
    // Below a minute the text shows seconds, below an hour minutes, then hours with two-digit
    // minutes. From a day on it shows days and hours, and minutes and seconds are dropped.
    const std::pair<std::uint32_t, const char*> cases[] = {{0, "0 с"},
                                                           {59, "59 с"},
                                                           {60, "1 мин"},
                                                           {3599, "59 мин"},
                                                           {3600, "1 ч 00 мин"},
                                                           {11100, "3 ч 05 мин"},
                                                           {86400 * 2 + 3600 * 4 + 59, "2 сут 4 ч"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(age_text(seconds), text) << seconds;
}

TEST(WellFreshness, QuietTimeSetting) {
    TempFolder folder;
    // quiet_minutes counts only in [options], in any case. Zero, a value that is not a plain
    // number, or a key in another section gives 120.
    const std::pair<const char*, std::uint32_t> cases[] = {{"[options]\nquiet_minutes=30\n", 30},
                                                           {"[OPTIONS]\nQuiet_Minutes=45\n", 45},
                                                           {"[options]\nquiet_minutes=0\n", 120},
                                                           {"[options]\nquiet_minutes=2h\n", 120},
                                                           {"[other]\nquiet_minutes=30\n", 120}};
    for (const auto& [text, minutes] : cases)
        EXPECT_EQ(quiet_minutes_setting(folder.write("talvex2.ini", text)), minutes) << text;
    EXPECT_EQ(quiet_minutes_setting(folder / "missing.ini"), k_default_quiet_minutes);
}

} // namespace
