// talvex2-unpack killed at any moment while it appends to a well file, or puts late records into it,
// leaves a file that reads back to the records it held before or to all the new ones once the next
// run has put back what the interrupted write changed, and the runs after it end with the bytes of
// runs never interrupted.

#include "realtime/sector_file_append.h"
#include "realtime/sector_format.h"
#include "tests/cli/program_run.h"
#include "tests/pipeline/job_fixture.h"
#include "tests/realtime/sector_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

namespace {

constexpr int k_merges = 50;

// The times each merge brings: the first package a well of 20000 records, each later one 30 more.
using Arrivals = std::function<std::vector<std::uint32_t>(int merge)>;

// After the well's newest record.
std::vector<std::uint32_t> newer(int merge) {
    return merge == 0 ? time_span(1, 20000) : time_span(20000 + 100 * merge, 20029 + 100 * merge);
}

// Into the gaps of a well of every tenth second, by turns near its end (rewritten in place from
// there) and near its start (the file replaced).
std::vector<std::uint32_t> late(int merge) {
    std::vector<std::uint32_t> times;
    const std::uint32_t first = merge % 2 == 0 ? 200000 - 400 * merge : 1000 + 400 * merge;
    for (std::uint32_t i = 0; i < (merge == 0 ? 20000u : 30u); ++i)
        times.push_back(merge == 0 ? 10 * (i + 1) : first + 10 * i + 5);
    return times;
}

// The file of a package with records at the times given.
using PackageFile = std::string (*)(const std::vector<std::uint32_t>& times);

// Its last record a compact one whose first value is beyond 1e20: the merge keeps the value, and a well
// holding it is one no merge can append to, so each merge reads it whole and writes it anew.
std::string with_a_value_out_of_range(const std::vector<std::uint32_t>& times) {
    const auto file = realtime_file({times.begin(), times.end() - 1});
    const auto table = sector::first_table_of(reinterpret_cast<const unsigned char*>(file.data()));
    std::vector<float> values(table->columns, 1.0f);
    values[0] = 1e30f;
    return file + SectorBytes().compact(times.back(), values).bytes;
}

struct Merges {
    std::string name;
    Arrivals arrivals;
    PackageFile package_file;
};

struct KillSandbox : JobSandbox {
    explicit KillSandbox(const Merges& merges) : arrivals(merges.arrivals) {
        for (int i = 0; i <= k_merges; ++i)
            write_package(package_name(i),
                          {well_description("A", "W"), {"x.realtim", merges.package_file(arrivals(i))}});
    }

    static std::string package_name(int i) { return "p" + std::to_string(1000 + i) + ".zreg"; }
    std::string package(int i) const { return input(package_name(i)); }
    std::string well_file() const { return data("A/W/x.realtim"); }
    // Whether the well file is being written: the journal of a rewrite in place, or the temporary
    // file of a replacement.
    bool written() const {
        if (std::filesystem::exists(append_journal_path(well_file())))
            return true;
        for (const auto& entry : std::filesystem::directory_iterator(data("A/W")))
            if (entry.path().filename().string().starts_with(".x.realtim.talvex2-tmp-"))
                return true;
        return false;
    }

    // A run merging package i alone; i < 0 for one run over all packages.
    std::unique_ptr<StartedProgram> start(int i) const {
        std::vector<std::string> arguments{"--to",        configuration.to_path, "--work",
                                           work_folder(), "--registry",          root / "registry"};
        if (i < 0)
            arguments.insert(arguments.end(), {"--from", configuration.from_path});
        else
            arguments.push_back(package(i));
        return std::make_unique<StartedProgram>(root.path(), bin_folder() + "talvex2-unpack", arguments);
    }

    void run(int i) const {
        const auto run = start(i)->wait();
        ASSERT_EQ(run.exit_code, 0) << run.errors;
    }

    Arrivals arrivals;
};

// The times the well holds after merges 0 to merge.
std::vector<std::uint32_t> union_of(const Arrivals& arrivals, int merge) {
    std::vector<std::uint32_t> times;
    for (int i = 0; i <= merge; ++i) {
        const auto more = arrivals(i);
        times.insert(times.end(), more.begin(), more.end());
    }
    std::sort(times.begin(), times.end());
    return times;
}

class KilledMerge : public testing::TestWithParam<Merges> {};

TEST_P(KilledMerge, LeavesTheOldOrTheNewRecordsAndTheNextRunsEndAsIfUninterrupted) {
    const Arrivals arrivals = GetParam().arrivals;
    KillSandbox uninterrupted(GetParam());
    uninterrupted.run(-1);

    KillSandbox killed(GetParam());
    killed.run(0);
    std::mt19937 random(14);
    // Each kill comes at a random moment of a run as long as the last one that was not killed.
    std::chrono::nanoseconds last_run{0};
    bool write_met = false;
    for (int i = 1; i <= k_merges; ++i) {
        SCOPED_TRACE("merge " + std::to_string(i));
        const auto old_times = union_of(arrivals, i - 1);
        const auto new_times = union_of(arrivals, i);
        ASSERT_EQ(record_times(killed.well_file()), old_times);

        // Every other kill comes while the write is under way: a random moment after its journal or
        // temporary file appears, within the few milliseconds it is kept.
        const auto started = std::chrono::steady_clock::now();
        auto run = killed.start(i);
        if (i % 2 == 0) {
            // The journal lives for a few flushes only: look for it without sleeping.
            while (!killed.written() &&
                   std::chrono::steady_clock::now() - started < 2 * last_run + std::chrono::seconds(1)) {
            }
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<std::int64_t>(0, 300)(random)));
        } else {
            std::this_thread::sleep_for(std::chrono::nanoseconds(
                std::uniform_int_distribution<std::int64_t>(0, last_run.count())(random)));
        }
        run->kill();
        run->wait();
        // What the next run does first.
        write_met = write_met || killed.written();
        restore_interrupted_append(killed.well_file());
        const auto times = record_times(killed.well_file());
        ASSERT_TRUE(times == old_times || times == new_times);

        const auto start = std::chrono::steady_clock::now();
        killed.run(i);
        last_run = std::chrono::steady_clock::now() - start;
        ASSERT_EQ(record_times(killed.well_file()), new_times);
    }
    EXPECT_TRUE(write_met) << "no kill came while the well file was written";
    EXPECT_EQ(read_file(killed.well_file()), read_file(uninterrupted.well_file()));
}

INSTANTIATE_TEST_SUITE_P(Records, KilledMerge,
                         testing::Values(Merges{"AfterTheNewest", newer, realtime_file},
                                         Merges{"LateIntoGaps", late, realtime_file},
                                         Merges{"RewrittenWhole", newer, with_a_value_out_of_range}),
                         [](const auto& info) { return info.param.name; });

} // namespace
