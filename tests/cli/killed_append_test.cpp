// talvex2-unpack killed at any moment while it appends to a well file leaves a file that reads back
// to the records it held before or to all the new ones once the next run has put back what the
// interrupted append changed, and the runs after it end with the bytes of runs never interrupted.

#include "realtime/sector_file_append.h"
#include "tests/cli/program_run.h"
#include "tests/pipeline/job_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

namespace {

constexpr int k_merges = 50;

// A well file of 20000 records, and one package per merge, each bringing the
// next 30 records.
struct KillSandbox : JobSandbox {
    KillSandbox() {
        for (int i = 0; i <= k_merges; ++i) {
            const auto times = i == 0 ? time_span(1, 20000) : time_span(20000 + 100 * i, 20029 + 100 * i);
            write_package(package_name(i), {well_description("A", "W"), realtime_entry("x.realtim", times)});
        }
    }

    static std::string package_name(int i) { return "p" + std::to_string(1000 + i) + ".zreg"; }
    std::string package(int i) const { return input(package_name(i)); }
    std::string well_file() const { return data("A/W/x.realtim"); }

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
};

TEST(KilledAppend, LeavesTheOldOrTheNewRecordsAndTheNextRunsEndAsIfUninterrupted) {
    KillSandbox uninterrupted;
    uninterrupted.run(-1);

    KillSandbox killed;
    killed.run(0);
    std::mt19937 random(14);
    // Each kill comes at a random moment of a run as long as the last one that was not killed.
    std::chrono::nanoseconds last_run{0};
    bool journal_met = false;
    for (int i = 1; i <= k_merges; ++i) {
        SCOPED_TRACE("merge " + std::to_string(i));
        const auto old_times = record_times(killed.well_file());
        auto new_times = old_times;
        const auto arrived = time_span(20000 + 100 * i, 20029 + 100 * i);
        new_times.insert(new_times.end(), arrived.begin(), arrived.end());

        // Every other kill comes while the append is under way: a random moment after its journal
        // appears, within the few milliseconds the journal is kept.
        const auto journal = append_journal_path(killed.well_file());
        const auto started = std::chrono::steady_clock::now();
        auto run = killed.start(i);
        if (i % 2 == 0) {
            // The journal lives for a few flushes only: look for it without sleeping.
            while (!std::filesystem::exists(journal) &&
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
        journal_met = journal_met || std::filesystem::exists(journal);
        restore_interrupted_append(killed.well_file());
        const auto times = record_times(killed.well_file());
        ASSERT_TRUE(times == old_times || times == new_times);

        const auto start = std::chrono::steady_clock::now();
        killed.run(i);
        last_run = std::chrono::steady_clock::now() - start;
        ASSERT_EQ(record_times(killed.well_file()), new_times);
    }
    EXPECT_TRUE(journal_met) << "no kill came while a journal was kept";
    EXPECT_EQ(read_file(killed.well_file()), read_file(uninterrupted.well_file()));
}

} // namespace
