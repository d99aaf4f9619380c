// Merging a package of 300 new records into a large well file: the full rewrite (the file read and
// written whole) against the append (its parameter and text sectors read, the records written after
// its last record), in the same run, on the same file. Each merge runs as a whole extraction job in a
// child process of its own, so that its peak memory is its own.
//
// The well files (not sparse: every byte is written) are TALVEX_BENCH_SIZES_MB megabytes each
// (default "300,1000,2500,4500"), made one at a time in the system's temporary folder and removed
// afterwards. Targets: the append at most 2 % of the rewrite's time from 1 GB on, at most 64 MB
// of memory, and flat across the sizes (the largest within 2 times the smallest).

#include "pipeline/extract_thread.h"
#include "realtime/file_storage.h"
#include "realtime/sector_file_append.h"
#include "tests/pipeline/job_fixture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t k_block_records = 100000; // records written at once while making a well file
constexpr std::uint32_t k_new_records = 300;

std::vector<int> sizes_mb() {
    const char* text = std::getenv("TALVEX_BENCH_SIZES_MB");
    std::istringstream list(text ? text : "300,1000,2500,4500");
    std::vector<int> sizes;
    for (std::string size; std::getline(list, size, ',');)
        sizes.push_back(std::stoi(size));
    return sizes;
}

// A well file of about megabytes, as the merge writes it: the parameter sector, blocks of the same
// drilling records (times 1 to 100000) and the text sector. Returns the time of its last record.
std::uint32_t make_well_file(const std::string& path, int megabytes) {
    FileStorage block;
    test_support::fill_drilling_storage(block,
                                        test_support::drilling_records(1, k_block_records, 1500.0f, 5, 1));
    block.write_file(path);
    const auto bytes = read_file(path);
    const auto params_end = static_cast<std::size_t>(*records_end_after(path, 0));
    const auto records_end = static_cast<std::size_t>(*records_end_after(path, k_block_records));
    const auto records = bytes.substr(params_end, records_end - params_end);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes.substr(0, params_end);
    for (std::int64_t written = 0; written < static_cast<std::int64_t>(megabytes) * 1000000;
         written += static_cast<std::int64_t>(records.size())) {
        file << records;
    }
    file << bytes.substr(records_end);
    return block.record(k_block_records - 1)->time;
}

struct Merge {
    double seconds = 0;
    double peak_mb = 0;
};

// Runs the job over the sandbox's input folder in a child process.
Merge merge_in_child(JobSandbox& sandbox) {
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        sandbox.run_job();
        _exit(sandbox.failed_packages == 0 ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the merge failed");
    return {elapsed.count(), static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// Both merges into one well file of the size; the rewrite first, which leaves a file the next merge
// can append to.
void both_merges(benchmark::State& state, int megabytes) {
    for (auto _ : state) {
        JobSandbox sandbox;
        const auto well_file = sandbox.data("A/W/x.realtim");
        std::filesystem::create_directories(sandbox.data("A/W"));
        const auto last = make_well_file(well_file, megabytes);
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
    for (const int megabytes : sizes_mb()) {
        benchmark::RegisterBenchmark(("AppendMerge/" + std::to_string(megabytes) + "MB").c_str(), both_merges,
                                     megabytes)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
