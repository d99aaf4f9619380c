// Late packages into a large well file in time order, against a plain copy of the file, in the same
// run, on the same file: 300 records that go in one hour before the newest (rewritten in place from
// there), 300 records at its start (the file replaced, streaming), and a package of the last hour that
// the well holds already (nothing written; only the span it covers is read). Each merge runs as a
// whole extraction job in a child process of its own, so that its peak memory and the bytes it read
// are its own. The well-file index vouches for the file, as it does for every file the merge wrote;
// then, the index gone, 300 records half an hour before the newest go into a well read once in blocks.
// Last, 4 KiB of random bytes in the middle of the well make it damaged, and 300 records after its
// newest go in by rewriting it whole (only what the damage left untouched is kept).
//
// The well files (not sparse) are TALVEX_BENCH_SIZES_MB megabytes each (default "1000,4500"), made one
// at a time in the system's temporary folder and removed afterwards. Targets: one hour before the
// newest at most 0.05 times the copy, the start at most 1.5 times, peak memory within 256 MB plus
// the package's records (also without the index, and for the damaged well), the package the well holds
// reading a few megabytes at most.

#include "bench/merge_bench.h"
#include "library/file_copy.h"
#include "pipeline/well_file_index.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <random>

namespace {

using namespace merge_bench;

constexpr std::uint32_t k_first_time = 1'700'000'000;
constexpr std::uint32_t k_step = 5; // seconds between the well's records
constexpr std::uint32_t k_new_records = 300;

Measured merge(JobSandbox& sandbox, const std::string& package, const std::vector<std::uint32_t>& times) {
    sandbox.write_package(package, {well_description("A", "W"), realtime_entry("x.realtim", times)});
    return merge_in_child(sandbox);
}

// 300 times from first on, in the gaps of the well's records (or, with offset 0, at their times).
std::vector<std::uint32_t> in_gaps(std::uint32_t first, std::uint32_t offset = 2) {
    std::vector<std::uint32_t> times;
    for (std::uint32_t i = 0; i < k_new_records; ++i)
        times.push_back(first + k_step * i + offset);
    return times;
}

// 4 KiB of random bytes over the middle of the file, as a failing disk leaves them.
void damage_the_middle(const std::string& path) {
    std::string bytes(4096, '\0');
    std::mt19937 random(7);
    for (auto& byte : bytes)
        byte = static_cast<char>(random());
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(std::filesystem::file_size(path) / 2));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void late_merges(benchmark::State& state, int megabytes) {
    for (auto _ : state) {
        JobSandbox sandbox;
        const auto well_file = sandbox.data("A/W/x.realtim");
        std::filesystem::create_directories(sandbox.data("A/W"));
        const auto [records, newest] = write_well_file(well_file, megabytes, k_first_time, k_step);
        // The index vouches for the file as for one the merge wrote.
        {
            WellFileIndex index(sandbox.work_folder() + ".wells");
            index.record(well_file,
                         {newest, *records_end_after(well_file, static_cast<std::int32_t>(records)), true});
            index.save();
        }
        const auto file_mb = static_cast<double>(std::filesystem::file_size(well_file)) / 1e6;
        const auto copy = in_child([&] { return lib::copy_file(well_file, well_file + ".copy"); });
        std::filesystem::remove(well_file + ".copy");
        const auto held = merge(sandbox, "p0.zreg", in_gaps(newest - 3600, 0));
        const auto hour_before = merge(sandbox, "p1.zreg", in_gaps(newest - 3600));
        const auto at_start = merge(sandbox, "p2.zreg", in_gaps(k_first_time));
        std::filesystem::remove(sandbox.work_folder() + ".wells");
        const auto unindexed = merge(sandbox, "p3.zreg", in_gaps(newest - 1800));
        damage_the_middle(well_file);
        const auto damaged = merge(sandbox, "p4.zreg", in_gaps(newest + k_step, 0));
        state.SetIterationTime(copy.seconds + hour_before.seconds + at_start.seconds);
        state.counters["file_MB"] = file_mb;
        state.counters["copy_s"] = copy.seconds;
        state.counters["hour_before_x_copy"] = hour_before.seconds / copy.seconds;
        state.counters["hour_before_peak_MB"] = hour_before.peak_mb;
        state.counters["start_x_copy"] = at_start.seconds / copy.seconds;
        state.counters["start_peak_MB"] = at_start.peak_mb;
        state.counters["held_read_MB"] = held.read_mb;
        state.counters["held_peak_MB"] = held.peak_mb;
        state.counters["no_index_x_copy"] = unindexed.seconds / copy.seconds;
        state.counters["no_index_peak_MB"] = unindexed.peak_mb;
        state.counters["damaged_x_copy"] = damaged.seconds / copy.seconds;
        state.counters["damaged_peak_MB"] = damaged.peak_mb;
    }
}

} // namespace

int main(int argc, char** argv) {
    return merge_bench::run_per_size(argc, argv, "LateMerge", "1000,4500", late_merges);
}
