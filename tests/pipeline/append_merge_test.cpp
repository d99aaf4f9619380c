// Appending to a well file in place instead of rewriting it: the bytes are those of the rewrite, a
// file the well-file index cannot vouch for is read anew (once, in blocks, when it is laid out as the
// merge writes it), and a failed append leaves the old file.

#include "realtime/sector_file_append.h"
#include "realtime/sector_format.h"
#include "tests/pipeline/job_fixture.h"
#include "tests/realtime/sector_bytes.h"
#include "tests/support/file_size_limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <limits>
#include <sys/stat.h>

namespace {

constexpr char k_name[] = "x.realtim";

ino_t inode_of(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// A file of parameters a and b, records at the times (values time and 2 * time), then text lines.
std::string sector_file(const std::vector<std::uint32_t>& times, const std::string& lines = "",
                        const std::vector<std::string>& keys = {"a", "b"}) {
    SectorBytes file;
    file.params(keys);
    for (const auto time : times) {
        std::vector<float> values;
        for (std::size_t i = 0; i < keys.size(); ++i)
            values.push_back(static_cast<float>(time * (i + 1)));
        file.record(time, values);
    }
    return file.text(lines).bytes;
}

// The times from first to last in steps of ten.
std::vector<std::uint32_t> every_tenth(std::uint32_t first, std::uint32_t last) {
    std::vector<std::uint32_t> times;
    for (auto time = first; time <= last; time += 10)
        times.push_back(time);
    return times;
}

struct Merges {
    std::string well_file;      // after the last merge
    bool last_appended = false; // the last merge changed the file without replacing it
};

// What another program might do before the last merge, to the well file or to the well-file index.
using Change = std::function<void(const std::string& well_file, const std::string& index)>;

// How the merge learns a well file it did not just write.
enum class Reading {
    indexed, // the well-file index vouches for it
    scanned, // no index: it is read once, in blocks
    whole,   // no index, and its parameter table stands twice, so that it is read and rewritten whole,
             // as a merge did before it could append
};

// Puts the parameter sector at the start of the sector file at path twice; the records that follow
// fit the second as they fit the first.
void double_parameter_table(const std::string& path) {
    auto bytes = read_file(path);
    if (bytes.size() < sector::k_header_size || bytes[0] != sector::k_params)
        return;
    const auto length = static_cast<unsigned char>(bytes[1]) | static_cast<unsigned char>(bytes[2]) << 8;
    write_file(path, bytes.insert(0, bytes.substr(0, sector::k_header_size + length)));
}

// A well holding well_file takes the packages one after another, each bringing its file as
// "x.realtim"; before the last merge change (when given) does what another program might.
Merges merge_in_turn(const std::string& well_file, const std::vector<std::string>& arrivals, Reading reading,
                     const Change& change = {}) {
    JobSandbox sandbox;
    const auto path = sandbox.data("A/W/") + k_name;
    write_file(path, well_file);
    Merges merges;
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        if (reading != Reading::indexed)
            std::filesystem::remove(sandbox.work_folder() + ".wells");
        if (change && i + 1 == arrivals.size())
            change(path, sandbox.work_folder() + ".wells");
        if (reading == Reading::whole)
            double_parameter_table(path);
        const auto before = std::make_pair(inode_of(path), read_file(path));
        sandbox.write_package("p" + std::to_string(i) + ".zreg",
                              {well_description("A", "W"), {k_name, arrivals[i]}});
        sandbox.run_job();
        merges.last_appended = inode_of(path) == before.first && read_file(path) != before.second;
    }
    merges.well_file = read_file(path);
    EXPECT_FALSE(std::filesystem::exists(append_journal_path(path)));
    return merges;
}

TEST(AppendMerge, GivesTheBytesOfTheRewriteAndRewritesWhatItCannotAppendTo) {
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    SectorBytes damaged;
    damaged.params({"a", "b"}).record(10, {1, 2}).raw("\x09");
    for (std::uint32_t time = 11; time < 17; ++time)
        damaged.record(time, {3, 4});
    damaged.text("w=1\r\n");
    SectorBytes station;
    station.params({"b", "a"}).record(10, {1, 2}).remark(11, 5.0f, "bit change").compact(12, {3, 4});
    station.params({"a"}).record(13, {5}).text("w=1\r\n").text("v=\"q\"\r\n");
    SectorBytes old_and_new_compact;
    old_and_new_compact.params({"a", "b"}).compact(5, {1, 2}).compact(40, {3, 4}).text("");
    SectorBytes wild_compact;
    wild_compact.params({"a", "b"}).compact(25, {nan, 1}).text("");

    const struct {
        const char* what;
        std::string well_file;
        std::vector<std::string> arrivals;
        bool last_appended;
    } cases[] = {
        {"written by the merge: appended, its text values changed and dropped",
         sector_file({10, 11, 12}, "w=1\r\nv=2\r\n"),
         {sector_file({20, 21, 22}, "v=3\r\nu=\"q\"\r\n"), sector_file({30, 31}, "w=\r\nt=5\r\n")},
         true},
        {"new parameters arriving: rewritten, every record gets them",
         sector_file({10, 11, 12}),
         {sector_file({20, 21, 22}), sector_file({30, 31}, "", {"A", "c", "b"})},
         false},
        {"damaged: the rewrite mends it, then it is appended to",
         damaged.bytes,
         {sector_file({20}), sector_file({30, 31})},
         true},
        {"from a station with remarks, compact records and two tables: rewritten once, then appended to",
         station.bytes,
         {sector_file({20}), sector_file({30})},
         true},
        {"without records", sector_file({}), {sector_file({5, 6}), sector_file({9})}, true},
        {"records arriving out of order go in by time; a late one near the start replaces the file",
         sector_file({10}),
         {sector_file({50, 40}), sector_file({45, 51, 52, 60})},
         false},
        {"a late record near the end: the file is rewritten in place from its place on",
         sector_file({10}),
         {sector_file(every_tenth(20, 2000), "w=1\r\n"), sector_file({1985}, "u=2\r\n")},
         true},
        {"a late record near the start: the file is replaced",
         sector_file({10}),
         {sector_file(every_tenth(20, 2000), "w=1\r\n"), sector_file({15, 2001})},
         false},
        {"late records with a new parameter: the file is replaced, every record gets it",
         sector_file({10}),
         {sector_file(every_tenth(20, 2000)), sector_file({1975, 1985}, "", {"a", "c", "b"})},
         false},
        {"compact records arriving: the one before the well's records goes in at its place",
         sector_file({10}),
         {sector_file({20}), old_and_new_compact.bytes},
         false},
        {"a compact record whose values a rewrite sets to 0: rewritten",
         sector_file({10}),
         {wild_compact.bytes, sector_file({30})},
         false},
        {"a value beyond 1e20 on disk, which the reader takes as 0: rewritten",
         SectorBytes().params({"a", "b"}).record(10, {1e30f, 2}).text("").bytes,
         {sector_file({20})},
         false},
        {"an empty well file cannot be read: unchanged", "", {sector_file({20}), sector_file({30})}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto appended = merge_in_turn(c.well_file, c.arrivals, Reading::indexed);
        const auto scanned = merge_in_turn(c.well_file, c.arrivals, Reading::scanned);
        const auto rewritten = merge_in_turn(c.well_file, c.arrivals, Reading::whole);
        EXPECT_EQ(appended.last_appended, c.last_appended);
        EXPECT_EQ(scanned.last_appended, c.last_appended);
        EXPECT_FALSE(rewritten.last_appended);
        EXPECT_EQ(appended.well_file, rewritten.well_file);
        EXPECT_EQ(scanned.well_file, rewritten.well_file);
    }
}

// Overwrites the bytes at offset in place.
void overwrite(const std::string& path, std::int64_t offset, const std::string& bytes) {
    auto content = read_file(path);
    content.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
    std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << content;
}

TEST(AppendMerge, AWellFileChangedBehindTheIndexIsReadAnew) {
    // Where the time of the third record is, in a file the merge wrote.
    const auto third_record_time = [](const std::string& path) {
        return *records_end_after(path, 3) - (sector::k_header_size + sector::k_record_head_size + 2 * 4) +
               sector::k_header_size;
    };
    const struct {
        const char* what;
        Change change;
    } cases[] = {
        {"same size: the last record's time moved past the arriving records, in place",
         [&](const std::string& path, const std::string&) {
             overwrite(path, third_record_time(path), std::string("\x10\x27\0\0", 4));
         }},
        {"another size: a record appended behind the text sector",
         [](const std::string& path, const std::string&) {
             std::ofstream(path, std::ios::binary | std::ios::app)
                 << SectorBytes().record(10000, {1, 2}).bytes;
         }},
        {"replaced by a file of other records",
         [](const std::string& path, const std::string&) {
             write_file(path, sector_file({10, 11, 9000}));
         }},
    };
    const auto arrivals = {sector_file({10, 11, 12}), sector_file({20}), sector_file({30, 31, 9500})};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto appended = merge_in_turn(sector_file({}), arrivals, Reading::indexed, c.change);
        const auto scanned = merge_in_turn(sector_file({}), arrivals, Reading::scanned, c.change);
        const auto rewritten = merge_in_turn(sector_file({}), arrivals, Reading::whole, c.change);
        EXPECT_EQ(appended.well_file, rewritten.well_file);
        EXPECT_EQ(scanned.well_file, rewritten.well_file);
    }
}

// Sets the largest time of the index's one entry.
void set_largest_time(const std::string& index, std::uint32_t time) {
    auto text = read_file(index);
    const auto line = text.find('\n') + 1;
    ASSERT_NE(line, 0u);
    text.replace(line, text.find(' ', line) - line, std::to_string(time));
    write_file(index, text);
}

// The index is not trusted blindly: an entry whose largest time is not that of the file's last record
// makes the merge read the file anew, whatever changed the entry.
TEST(AppendMerge, AnIndexEntryThatDisagreesWithItsFileIsNotTrusted) {
    const struct {
        const char* what;
        std::uint32_t largest_time;
    } cases[] = {
        {"raised past the arriving records, which would be dropped", 9000},
        {"lowered below records the well holds, which would come again out of order", 11},
        {"lowered to nothing held", 0},
    };
    const auto arrivals = {sector_file({10, 11, 12}), sector_file({20}), sector_file({12, 20, 30, 31, 9500})};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto change = [&](const std::string&, const std::string& index) {
            set_largest_time(index, c.largest_time);
        };
        const auto appended = merge_in_turn(sector_file({}), arrivals, Reading::indexed, change);
        const auto rewritten = merge_in_turn(sector_file({}), arrivals, Reading::whole);
        EXPECT_EQ(appended.well_file, rewritten.well_file);
        EXPECT_EQ(appended.well_file, sector_file({10, 11, 12, 20, 30, 31, 9500}));
    }
}

// A journal that cannot be tied to the well file is neither applied nor dropped: the report names it
// where it was set aside, and the merge goes on.
// The bytes this process has read so far (rchar of /proc/self/io).
std::int64_t bytes_read() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

// A well the index cannot vouch for is read once, in blocks, by the first package that brings nothing
// new, and the index learns it then: the next such package reads only what checks the entry.
TEST(AppendMerge, AWellReadInBlocksIsNotReadAgainByTheNextPackageThatBringsNothingNew) {
    JobSandbox sandbox;
    const auto path = sandbox.data("A/W/") + k_name;
    const auto well = realtime_file(time_span(1, 50000));
    write_file(path, well);
    std::vector<std::int64_t> read;
    for (int i = 0; i < 2; ++i) {
        sandbox.write_package("p" + std::to_string(i) + ".zreg",
                              {well_description("A", "W"), realtime_entry(k_name, time_span(100, 110))});
        const auto before = bytes_read();
        sandbox.run_job();
        read.push_back(bytes_read() - before);
    }
    EXPECT_EQ(read_file(path), well);
    EXPECT_GE(read[0], static_cast<std::int64_t>(well.size()));
    EXPECT_LT(read[1], static_cast<std::int64_t>(well.size() / 10));
}

TEST(AppendMerge, AJournalSetAsideIsReportedAndTheMergeGoesOn) {
    JobSandbox sandbox;
    const auto path = sandbox.data("A/W/") + k_name;
    write_file(path, sector_file({10, 11}));
    const std::string journal = std::string("TVXAPPN1") + std::string(32, '\0') + "old text";
    write_file(append_journal_path(path), journal);
    sandbox.write_package("p.zreg", {well_description("A", "W"), {k_name, sector_file({20})}});
    const auto report = sandbox.run_job();

    const auto aside = append_journal_path(path) + ".unmatched";
    EXPECT_EQ(read_file(aside), journal);
    EXPECT_TRUE(std::any_of(report.begin(), report.end(), [&](const std::string& line) {
        return line.find("не применён к файлу " + path) != std::string::npos &&
               line.find(aside) != std::string::npos;
    })) << testing::PrintToString(report);
    EXPECT_EQ(read_file(path), sector_file({10, 11, 20}));
    EXPECT_EQ(sandbox.failed_packages, 0);
}

TEST(AppendMerge, AFullDiskDuringTheWriteLeavesTheOldFile) {
    const auto in_gaps = [](std::uint32_t first, std::uint32_t last) {
        auto times = every_tenth(first, last);
        for (auto& time : times)
            time += 5;
        return times;
    };
    const struct {
        const char* what;
        std::vector<std::uint32_t> arriving;
    } cases[] = {
        {"appended after the newest", time_span(40000, 40100)},
        {"late, rewritten in place from near the end", in_gaps(29000, 29990)},
        {"late, the file replaced from near the start", in_gaps(10, 1000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JobSandbox sandbox;
        const auto path = sandbox.data("A/W/") + k_name;
        write_file(path, sector_file({1}));
        sandbox.write_package("p0.zreg",
                              {well_description("A", "W"), {k_name, sector_file(every_tenth(10, 30000))}});
        sandbox.run_job();
        const auto before = read_file(path);
        sandbox.write_package("p1.zreg", {well_description("A", "W"), {k_name, sector_file(c.arriving)}});
        {
            // Room for the unpacked file and the journal, not for the records arriving.
            FileSizeLimit full_disk(before.size() + 1000);
            sandbox.run_job();
        }
        EXPECT_EQ(read_file(path), before);
        EXPECT_FALSE(std::filesystem::exists(append_journal_path(path)));
        EXPECT_EQ(sandbox.failed_packages, 1);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sandbox.data("A/W")),
                                std::filesystem::directory_iterator()),
                  2)
            << "a temporary file left beside the well file";
    }
}

} // namespace
