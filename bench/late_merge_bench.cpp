// Late packages into a large well file in time order, against a plain copy of the file, in the same
// run, on the same file: 300 records that go in one hour before the newest (rewritten in place from
// there), 300 records at its start (the file replaced, streaming), and a package of the last hour that
// the well holds already (nothing written; only the span it covers is read). Each merge runs as a
// whole extraction job in a child process of its own, so that its peak memory and the bytes it read
// are its own. The well-file index vouches for the file, as it does for every file the merge wrote.
//
// The well files (not sparse) are TALVEX_BENCH_SIZES_MB megabytes each (default "1000,4500"), made one
// at a time in the system's temporary folder and removed afterwards. Targets: one hour before the
// newest at most 0.05 times the copy, the start at most 1.5 times, peak memory within 256 MB plus
// the package's records, the package the well holds reading a few megabytes at most.

#include "library/file_copy.h"
#include "pipeline/well_file_index.h"
#include "realtime/file_storage.h"
#include "realtime/sector_file_append.h"
#include "tests/pipeline/job_fixture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t k_first_time = 1'700'000'000;
constexpr std::uint32_t k_step = 5; // seconds between the well's records
constexpr std::uint32_t k_new_records = 300;
constexpr std::int32_t k_block_records = 100000;

std::vector<int> sizes_mb() {
    const char* text = std::getenv("TALVEX_BENCH_SIZES_MB");
    std::istringstream list(text ? text : "1000,4500");
    std::vector<int> sizes;
    for (std::string size; std::getline(list, size, ',');)
        sizes.push_back(std::stoi(size));
    return sizes;
}

// A well file of about megabytes in time order, a record every 5 s, written block by block as the
// merge writes it; returns the number of its records.
std::int64_t make_well_file(const std::string& path, int megabytes) {
    FileStorage block;
    test_support::fill_drilling_storage(block,
                                        test_support::drilling_records(0, k_block_records, 1500.0f, 5, 1));
    block.text_values.set("well", "1");
    block.write_file(path);
    const auto bytes = read_file(path);
    const auto params_end = static_cast<std::size_t>(*records_end_after(path, 0));
    const auto records_end = static_cast<std::size_t>(*records_end_after(path, k_block_records));
    auto records = bytes.substr(params_end, records_end - params_end);
    const auto record_size = records.size() / k_block_records;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes.substr(0, params_end);
    std::int64_t count = 0;
    for (; count * static_cast<std::int64_t>(record_size) < static_cast<std::int64_t>(megabytes) * 1000000;
         count += k_block_records) {
        for (std::int32_t i = 0; i < k_block_records; ++i) {
            const auto time = static_cast<std::uint32_t>(k_first_time + k_step * (count + i));
            std::memcpy(records.data() + i * record_size + 3, &time, sizeof time);
        }
        file << records;
    }
    file << bytes.substr(records_end);
    return count;
}

struct Measured {
    double seconds = 0;
    double peak_mb = 0;
    double read_mb = 0;
};

// The bytes this process has read so far (rchar of /proc/self/io).
double bytes_read() {
    std::ifstream io("/proc/self/io");
    std::string key;
    double value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

// Runs work in a child process; its time, peak memory and the bytes it read.
template <class Work> Measured in_child(Work work) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        throw std::runtime_error("pipe");
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        const auto before = bytes_read();
        const bool done = work();
        const double read = bytes_read() - before;
        [[maybe_unused]] const auto written = write(pipe_ends[1], &read, sizeof read);
        _exit(done ? 0 : 1);
    }
    close(pipe_ends[1]);
    double read = 0;
    [[maybe_unused]] const auto got = ::read(pipe_ends[0], &read, sizeof read);
    close(pipe_ends[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the merge failed");
    return {elapsed.count(), static_cast<double>(usage.ru_maxrss) / 1024.0, read / 1e6};
}

Measured merge(JobSandbox& sandbox, const std::string& package, const std::vector<std::uint32_t>& times) {
    sandbox.write_package(package, {well_description("A", "W"), realtime_entry("x.realtim", times)});
    return in_child([&] {
        sandbox.run_job();
        return sandbox.failed_packages == 0;
    });
}

// 300 times from first on, in the gaps of the well's records (or, with offset 0, at their times).
std::vector<std::uint32_t> in_gaps(std::uint32_t first, std::uint32_t offset = 2) {
    std::vector<std::uint32_t> times;
    for (std::uint32_t i = 0; i < k_new_records; ++i)
        times.push_back(first + k_step * i + offset);
    return times;
}

void late_merges(benchmark::State& state, int megabytes) {
    for (auto _ : state) {
        JobSandbox sandbox;
        const auto well_file = sandbox.data("A/W/x.realtim");
        std::filesystem::create_directories(sandbox.data("A/W"));
        const auto records = make_well_file(well_file, megabytes);
        const auto newest = static_cast<std::uint32_t>(k_first_time + k_step * (records - 1));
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
        state.SetIterationTime(copy.seconds + hour_before.seconds + at_start.seconds);
        state.counters["file_MB"] = file_mb;
        state.counters["copy_s"] = copy.seconds;
        state.counters["hour_before_x_copy"] = hour_before.seconds / copy.seconds;
        state.counters["hour_before_peak_MB"] = hour_before.peak_mb;
        state.counters["start_x_copy"] = at_start.seconds / copy.seconds;
        state.counters["start_peak_MB"] = at_start.peak_mb;
        state.counters["held_read_MB"] = held.read_mb;
        state.counters["held_peak_MB"] = held.peak_mb;
    }
}

} // namespace

int main(int argc, char** argv) {
    for (const int megabytes : sizes_mb()) {
        benchmark::RegisterBenchmark(("LateMerge/" + std::to_string(megabytes) + "MB").c_str(), late_merges,
                                     megabytes)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
