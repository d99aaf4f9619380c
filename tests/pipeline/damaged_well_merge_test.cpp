// Merging a package into a well file that damage has reached: the rewrite keeps every record the
// damage left untouched and adds the new ones, and the original bytes are kept beside the file first,
// where the report says, under a name no program reads as data.

#include "pipeline/well_file_merge.h"
#include "realtime/sector_format.h"
#include "tests/pipeline/job_fixture.h"
#include "tests/realtime/damage_shapes.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using namespace damage_shapes;

constexpr std::uint32_t k_arrived = 3'000'000;

std::string kept_original_of(const std::vector<std::string>& report, const std::string& well_file) {
    const std::string head = "Файл скважины '" + well_file + "' повреждён: из него прочитано записей: ";
    const std::string kept = "; его исходные байты сохранены в '";
    for (const auto& line : report) {
        if (line.starts_with(head) && line.find(kept) != std::string::npos && line.ends_with("'")) {
            const auto from = line.find(kept) + kept.size();
            return line.substr(from, line.size() - 1 - from);
        }
    }
    return {};
}

class MergeIntoDamagedWell : public testing::TestWithParam<Shape> {};

TEST_P(MergeIntoDamagedWell, KeepsTheOriginalBesideTheFileAndEveryUntouchedRecordInIt) {
    static const WellFile undamaged = well_file(1500);
    const auto damaged = GetParam().make(undamaged);
    const bool damage = GetParam().name != "twoFilesConcatenated";
    JobSandbox sandbox;
    const auto well_path = sandbox.data("A/W/well.realtim");
    write_file(well_path, damaged.bytes);
    sandbox.write_package("p.zreg",
                          {well_description("A", "W"),
                           realtime_entry("well.realtim", {k_arrived, k_arrived + 1, k_arrived + 2})});

    const auto& report = sandbox.run_job();
    EXPECT_EQ(sandbox.failed_packages, 0);
    EXPECT_THAT(report, testing::Contains(data_line("W", "well.realtim")));
    const auto kept = kept_original_of(report, well_path);
    ASSERT_EQ(sandbox.damaged_well_files.size(), damage ? 1u : 0u);
    if (damage) {
        ASSERT_FALSE(kept.empty()) << testing::PrintToString(report);
        EXPECT_EQ(sandbox.damaged_well_files[0].well_file, well_path);
        EXPECT_EQ(sandbox.damaged_well_files[0].kept_original, kept);
        EXPECT_EQ(read_file(kept), damaged.bytes);
        EXPECT_THAT(kept, testing::StartsWith(well_path + ".damaged-"));
    } else {
        EXPECT_TRUE(kept.empty());
    }

    FileStorage merged;
    merged.open(well_path);
    EXPECT_THAT(merged.messages(), testing::IsEmpty());
    std::set<std::uint32_t> times;
    for (std::int32_t i = 0; i < merged.record_count(); ++i)
        times.insert(merged.record(i)->time);
    for (const auto& record : damaged.untouched)
        EXPECT_TRUE(times.contains(record.time)) << "lost in the merge: " << record.time;
    for (const auto time : {k_arrived, k_arrived + 1, k_arrived + 2})
        EXPECT_TRUE(times.contains(time)) << time;
}

INSTANTIATE_TEST_SUITE_P(Shapes, MergeIntoDamagedWell, testing::ValuesIn(shapes()),
                         [](const auto& info) { return info.param.name; });

// Damage within the last few sectors leaves too few sectors after it for the search to resume: the
// reading ends there, and what came before is kept as around any other damage.
TEST(MergeIntoDamagedWell, DamageInTheLastSectorsIsMergedIntoLikeAnyOther) {
    const auto file = well_file(300);
    for (const auto from_end : {1, 2, 3}) {
        SCOPED_TRACE(from_end);
        const auto damaged =
            block_inside(
                "nearTheEnd",
                [&](const WellFile&) { return file.records[file.records.size() - from_end].start; },
                -sector::k_header_size, 8)
                .make(file);
        JobSandbox sandbox;
        const auto well_path = sandbox.data("A/W/well.realtim");
        write_file(well_path, damaged.bytes);
        sandbox.write_package("p.zreg",
                              {well_description("A", "W"), realtime_entry("well.realtim", {k_arrived})});

        const auto& report = sandbox.run_job();
        EXPECT_EQ(sandbox.failed_packages, 0) << testing::PrintToString(report);
        EXPECT_EQ(sandbox.damaged_well_files.size(), 1u);
        EXPECT_EQ(read_file(kept_original_of(report, well_path)), damaged.bytes);
        // Every record the damage left untouched, those after it too, however few they are.
        const auto times = record_times(well_path);
        ASSERT_EQ(damaged.untouched.size(), file.records.size() - 1);
        for (const auto& record : damaged.untouched)
            EXPECT_EQ(std::count(times.begin(), times.end(), record.time), 1) << record.time;
        EXPECT_EQ(times.back(), k_arrived);
    }
}

TEST(MergeIntoDamagedWell, NothingNewLeavesTheDamagedFileAsItIsWithoutACopy) {
    JobSandbox sandbox;
    const auto damaged = random_blocks(2, 4096, 5).make(well_file(300));
    const auto well_path = sandbox.data("A/W/well.realtim");
    write_file(well_path, damaged.bytes);
    // Records the well holds already, and no text value.
    SectorBytes held;
    held.params({"p0"})
        .record(damaged.untouched[0].time, {1})
        .record(damaged.untouched[1].time, {2})
        .text("");
    sandbox.write_package("p.zreg", {well_description("A", "W"), {"well.realtim", held.bytes}});

    sandbox.run_job();
    EXPECT_THAT(sandbox.damaged_well_files, testing::IsEmpty());
    EXPECT_EQ(read_file(well_path), damaged.bytes);
    EXPECT_EQ(sandbox.data_tree(),
              (std::set<std::string>{"A/", "A/W/", "A/W/inpgti.ini", "A/W/well.realtim"}));
}

// A disk too small for the rewrite: every run fails and tries again, and the well keeps one original
// until the rewrite succeeds, whatever the number of runs (a kill between keeping and rewriting is
// the same to the next run).
TEST(MergeIntoDamagedWell, RunsThatFailToRewriteKeepOneOriginal) {
    JobSandbox sandbox;
    const auto damaged = random_blocks(2, 4096, 5).make(well_file(300));
    const auto well_path = sandbox.data("A/W/well.realtim");
    write_file(well_path, damaged.bytes);
    sandbox.write_package("p.zreg",
                          {well_description("A", "W"), realtime_entry("well.realtim", {k_arrived})});
    const auto kept_originals = [&] {
        std::set<std::string> kept;
        for (const auto& name : sandbox.data_tree())
            if (name.starts_with("A/W/well.realtim.damaged-"))
                kept.insert(name);
        return kept;
    };

    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        {
            const FileSizeLimit disk_full(damaged.bytes.size() / 2);
            sandbox.run_job();
        }
        EXPECT_EQ(sandbox.failed_packages, 1);
        EXPECT_EQ(read_file(well_path), damaged.bytes);
        EXPECT_EQ(kept_originals().size(), 1u);
    }
    sandbox.run_job();
    EXPECT_EQ(sandbox.failed_packages, 0);
    ASSERT_EQ(kept_originals().size(), 1u);
    EXPECT_EQ(read_file(sandbox.data(*kept_originals().begin())), damaged.bytes);
    EXPECT_NE(read_file(well_path), damaged.bytes);
}

// The merge of the arrived file into the well file.
void merge(const std::string& well_path, const std::string& arrived_path, WellFileIndex& index) {
    WellFileMerge well(well_path, index, {});
    FileStorage storage;
    well.read(storage);
    const auto first = storage.record_count();
    storage.open(arrived_path);
    const auto lacking = well.records_lacking(storage, first);
    if (!lacking.empty())
        well.save(storage, lacking);
}

// The well file that reading it whole, then the arrived file into the same storage, and writing the
// storage's records gives: the well's in their order, each arrived record that no record of the well
// lies within one second of after every one up to its time. Arrived times ascend.
std::string rewritten_whole(const std::string& well_path, const std::string& arrived_path,
                            const std::string& out) {
    FileStorage storage;
    try {
        storage.open(well_path);
    } catch (const std::runtime_error&) {
        // damage that reaches the end ends the reading, keeping what came before it
    }
    const auto first = storage.record_count();
    storage.open(arrived_path);
    std::vector<std::int32_t> records;
    std::int32_t next = 0;
    for (std::int32_t arrived = first; arrived < storage.record_count(); ++arrived) {
        const auto time = storage.record(arrived)->time;
        bool held = false;
        for (std::int32_t i = 0; i < first; ++i)
            held = held || (std::uint64_t{storage.record(i)->time} + 1 >= time &&
                            std::uint64_t{time} + 1 >= storage.record(i)->time);
        if (held)
            continue;
        for (; next < first && storage.record(next)->time <= time; ++next)
            records.push_back(next);
        records.push_back(arrived);
    }
    for (; next < first; ++next)
        records.push_back(next);
    storage.write_file(out,
                       [&](const RecordVisitor& put) {
                           for (const auto record : records)
                               put(*storage.record(record));
                       },
                       {});
    return read_file(out);
}

// Arrived files: after the well's newest with a new parameter, text values and a compact record whose
// value is beyond 1e20; in the gaps of the well's records and at some of their times.
std::vector<std::pair<std::string, std::string>> arrivals(const WellFile& well) {
    SectorBytes newer;
    newer.params({"p0", "p9"})
        .record(k_arrived, {1.0f, 2.0f})
        .compact(k_arrived + 5, {3.0f, 1e30f})
        .record(k_arrived + 10, {4.0f, 5.0f})
        .text("trip1=new\r\nrig=R\r\n");
    SectorBytes late;
    late.params({"p3", "p2"});
    for (std::size_t i = 10; i < well.records.size(); i += well.records.size() / 7) {
        late.record(well.records[i].time, {9.0f, 9.0f});
        late.record(well.records[i].time + 2, {8.0f, -1.5e20f});
    }
    late.text("crew=B\r\n");
    return {{"newer", newer.bytes}, {"late", late.bytes}};
}

// The rewrite of a damaged well streams its records; it writes what reading it whole did.
TEST_P(MergeIntoDamagedWell, RewritesTheBytesOfAWholeRead) {
    static const WellFile undamaged = well_file(1500);
    const auto damaged = GetParam().make(undamaged);
    TempFolder folder;
    for (const auto& [name, arrived] : arrivals(undamaged)) {
        SCOPED_TRACE(name);
        const auto well_path = folder.write(name + ".realtim", damaged.bytes);
        const auto arrived_path = folder.write(name + ".arrived.realtim", arrived);
        const auto expected = rewritten_whole(well_path, arrived_path, folder / "expected.realtim");
        WellFileIndex index(folder / (name + ".wells"));
        merge(well_path, arrived_path, index);
        EXPECT_EQ(read_file(well_path), expected);
    }
}

// Damage within the last sectors, a sector cut off by the end, and runs of records whose values are
// out of range (a whole read makes them 0.0) before damage and before the end.
TEST(MergeIntoDamagedWell, RewritesTheBytesOfAWholeReadAtItsEnd) {
    const auto file = well_file(300);
    std::vector<std::pair<std::string, std::string>> wells;
    for (const auto from_end : {1, 2, 3}) {
        const auto start = file.records[file.records.size() - from_end].start;
        wells.emplace_back("nearTheEnd" + std::to_string(from_end),
                           block_inside(
                               "", [&](const WellFile&) { return start; }, -sector::k_header_size, 8)
                               .make(file)
                               .bytes);
    }
    wells.emplace_back("headerCutOff", file.bytes + "\x01\x20");
    SectorBytes doubtful;
    doubtful.params({"p0", "p1"});
    for (std::uint32_t i = 0; i < 100; ++i)
        doubtful.record(1'000'000 + 5 * i, {i % 30 < 20 ? 1e25f : 1.0f, 2.0f});
    wells.emplace_back("doubtfulRuns", doubtful.bytes);
    wells.emplace_back("doubtfulRunsThenDamage", doubtful.bytes + std::string(300, '\x7f') + doubtful.bytes);
    wells.emplace_back("doubtfulRunThenHeaderCutOff", doubtful.bytes + "\x01\x20");
    TempFolder folder;
    for (const auto& [well_name, bytes] : wells) {
        for (const auto& [name, arrived] : arrivals(file)) {
            SCOPED_TRACE(well_name + " " + name);
            const auto well_path = folder.write(well_name + name + ".realtim", bytes);
            const auto arrived_path = folder.write(name + ".arrived.realtim", arrived);
            const auto expected = rewritten_whole(well_path, arrived_path, folder / "expected.realtim");
            WellFileIndex index(folder / (well_name + name + ".wells"));
            merge(well_path, arrived_path, index);
            EXPECT_EQ(read_file(well_path), expected);
        }
    }
}

} // namespace
