// Merging a package of 300 new records into a large well file: the full rewrite (the file read and
// written whole) against the append (its parameter and text sectors read, the records written after
// its last record), in the same run, on the same file. Each merge runs as a whole extraction job in a
// child process of its own, so that its peak memory is its own.
//
// The well files (not sparse: every byte is written) are TALVEX_BENCH_SIZES_MB megabytes each
// (default "300,1000,2500,4500"), made one at a time in the system's temporary folder and removed
// afterwards. Targets: the append at most 2 % of the rewrite's time from 1 GB on, at most 64 MB
// of memory, and flat across the sizes (the largest within 2 times the smallest).

#include "bench/merge_bench.h"

#include <benchmark/benchmark.h>

namespace {

using namespace merge_bench;

constexpr std::uint32_t k_new_records = 300;

// Both merges into one well file of the size; the rewrite first, which leaves a file the next merge
// can append to.
void both_merges(benchmark::State& state, int megabytes) {
    for (auto _ : state) {
        JobSandbox sandbox;
        const auto well_file = sandbox.data("A/W/x.realtim");
        std::filesystem::create_directories(sandbox.data("A/W"));
        const auto last = write_well_file(well_file, megabytes).newest;
        const auto file_mb = static_cast<double>(std::filesystem::file_size(well_file)) / 1e6;
        sandbox.write_package("p1.zreg",
                              {well_description("A", "W"),
                               realtime_entry("x.realtim", time_span(last + 10, last + 9 + k_new_records))});
        const auto rewrite = merge_in_child(sandbox);
        sandbox.write_package(
            "p2.zreg", {well_description("A", "W"),
                        realtime_entry("x.realtim", time_span(last + 1000, last + 999 + k_new_records))});
        const auto append = merge_in_child(sandbox);
        state.SetIterationTime(rewrite.seconds + append.seconds);
        state.counters["file_MB"] = file_mb;
        state.counters["rewrite_s"] = rewrite.seconds;
        state.counters["rewrite_peak_MB"] = rewrite.peak_mb;
        state.counters["append_s"] = append.seconds;
        state.counters["append_peak_MB"] = append.peak_mb;
        state.counters["append_pct_of_rewrite"] = 100.0 * append.seconds / rewrite.seconds;
    }
}

} // namespace

int main(int argc, char** argv) {
    return merge_bench::run_per_size(argc, argv, "AppendMerge", "300,1000,2500,4500", both_merges);
}
