// Merging a package into a well file that damage has reached: the rewrite keeps every record the
// damage left untouched and adds the new ones, and the original bytes are kept beside the file first,
// where the report says, under a name no program reads as data.

#include "realtime/sector_format.h"
#include "tests/pipeline/job_fixture.h"
#include "tests/realtime/damage_shapes.h"
#include "tests/support/file_size_limit.h"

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

} // namespace
