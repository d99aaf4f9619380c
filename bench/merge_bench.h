#pragma once

// What the merge benchmarks share: the sizes of their well files, a large well file written block by
// block as the merge writes it, and a merge run in a child process of its own, so that its peak
// memory and the bytes it read are its own.

#include "realtime/file_storage.h"
#include "realtime/sector_file_append.h"
#include "tests/pipeline/job_fixture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace merge_bench {

// TALVEX_BENCH_SIZES_MB ("300,1000"), else the sizes given.
inline std::vector<int> sizes_mb(const char* otherwise) {
    const char* text = std::getenv("TALVEX_BENCH_SIZES_MB");
    std::istringstream list(text ? text : otherwise);
    std::vector<int> sizes;
    for (std::string size; std::getline(list, size, ',');)
        sizes.push_back(std::stoi(size));
    return sizes;
}

// Registers run once per well size (TALVEX_BENCH_SIZES_MB, else the sizes given) as "<name>/<size>MB",
// timed by hand in seconds, then runs the benchmarks asked for on the command line.
inline int run_per_size(int argc, char** argv, const std::string& name, const char* sizes,
                        void (*run)(benchmark::State&, int megabytes)) {
    for (const int megabytes : sizes_mb(sizes)) {
        benchmark::RegisterBenchmark((name + "/" + std::to_string(megabytes) + "MB").c_str(), run, megabytes)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

struct WellFile {
    std::int64_t records = 0;
    std::uint32_t newest = 0; // the largest record time
};

// A well file of about megabytes, not sparse: the parameter sector, blocks of 100000 drilling records
// and the text sector. The blocks repeat the same records (times 1 to 100000), or, with first_time,
// run on in time order from it, a record every step seconds.
inline WellFile write_well_file(const std::string& path, int megabytes,
                                std::optional<std::uint32_t> first_time = {}, std::uint32_t step = 5) {
    constexpr std::int32_t k_block = 100000;
    FileStorage block;
    test_support::fill_drilling_storage(block, test_support::drilling_records(1, k_block, 1500.0f, 5, 1));
    block.write_file(path);
    const auto bytes = read_file(path);
    const auto params_end = static_cast<std::size_t>(*records_end_after(path, 0));
    const auto records_end = static_cast<std::size_t>(*records_end_after(path, k_block));
    auto records = bytes.substr(params_end, records_end - params_end);
    const auto record_size = records.size() / k_block;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes.substr(0, params_end);
    WellFile written{0, block.record(k_block - 1)->time};
    for (; written.records * static_cast<std::int64_t>(record_size) <
           static_cast<std::int64_t>(megabytes) * 1000000;
         written.records += k_block) {
        for (std::int32_t i = 0; first_time && i < k_block; ++i) {
            written.newest = static_cast<std::uint32_t>(*first_time + step * (written.records + i));
            std::memcpy(records.data() + i * record_size + 3, &written.newest, sizeof written.newest);
        }
        file << records;
    }
    file << bytes.substr(records_end);
    return written;
}

struct Measured {
    double seconds = 0;
    double peak_mb = 0;
    double read_mb = 0; // what the child read through system calls
};

// The bytes this process has read so far (rchar of /proc/self/io).
inline double bytes_read() {
    std::ifstream io("/proc/self/io");
    std::string key;
    double value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

// Runs work (true when done) in a child process; throws when it fails.
template <class Work> Measured in_child(Work work) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        throw std::runtime_error("pipe");
    const auto start = std::chrono::steady_clock::now();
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
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the merge failed");
    return {elapsed.count(), static_cast<double>(usage.ru_maxrss) / 1024.0, read / 1e6};
}

// Runs the job over the sandbox's input folder in a child process.
inline Measured merge_in_child(JobSandbox& sandbox) {
    return in_child([&] {
        sandbox.run_job();
        return sandbox.failed_packages == 0;
    });
}

} // namespace merge_bench
