// Export of the large time file (bench/large_time_file.h: 1,000,000 records of 64 parameters) to
// CSV and to LAS, against the exporter's goals.
//
// BM_Export: the export itself, the file opened once beforehand, to the temporary folder (disk) and
// to /dev/shm (memory):
//   MB/cpu s   output per second of the process's processor time (all its threads)      >= 500
// BM_ExportProgram: talvex2-export run as a user runs it, reading the file too:
//   wall / dd  its time by the clock over that of `dd bs=1M` copying its output         <= 8
//   peak / in  its peak resident memory over the size of the input file                  <= 1.1

#include "bench/large_time_file.h"
#include "export/export_file.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

struct Run {
    double wall_seconds = 0;
    double cpu_seconds = 0;
    double peak_bytes = 0;
};

// Runs the program with its standard output and error discarded and waits for it.
Run run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto started = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + arguments[0]);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(arguments[0] + " failed");
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
            seconds(usage.ru_utime) + seconds(usage.ru_stime), static_cast<double>(usage.ru_maxrss) * 1024};
}

const OpenedFile& opened() {
    static const OpenedFile file = open_realtime_file(large_time_file().path);
    return file;
}

// Arg 0: 0 CSV, 1 LAS; arg 1: 0 the temporary folder, 1 memory.
void BM_Export(benchmark::State& state) {
    ExportRequest request;
    request.format = state.range(0) == 0 ? ExportFormat::csv : ExportFormat::las;
    const auto folder = state.range(1) != 0 && std::filesystem::is_directory("/dev/shm")
                            ? "/dev/shm/"
                            : large_time_file().folder;
    const auto output = folder + "talvex-bench-out" + (state.range(0) == 0 ? ".csv" : ".las");
    const auto& file = opened();
    double written = 0.0;
    const auto started = std::clock();
    for (auto _ : state) {
        export_file(file, large_time_file().path, request, output);
        written += static_cast<double>(std::filesystem::file_size(output));
    }
    const double cpu_seconds = static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
    state.counters["output MB/s"] = benchmark::Counter(written / 1e6, benchmark::Counter::kIsRate);
    state.counters["MB/cpu s"] = written / 1e6 / cpu_seconds;
    state.counters["output MB"] = written / 1e6 / static_cast<double>(state.iterations());
    std::filesystem::remove(output);
}

// Arg 0: 0 CSV, 1 LAS.
void BM_ExportProgram(benchmark::State& state) {
    const auto& input = large_time_file();
    const auto output = input.folder + (state.range(0) == 0 ? "out.csv" : "out.las");
    const auto copy = input.folder + "copy";
    Run total, copying;
    double written = 0;
    for (auto _ : state) {
        const Run exported = run({TALVEX_EXPORT_PROGRAM, input.path, "-o", output});
        written += static_cast<double>(std::filesystem::file_size(output));
        const Run copied = run({"/bin/dd", "if=" + output, "of=" + copy, "bs=1M", "status=none"});
        total.wall_seconds += exported.wall_seconds;
        total.cpu_seconds += exported.cpu_seconds;
        total.peak_bytes = std::max(total.peak_bytes, exported.peak_bytes);
        copying.wall_seconds += copied.wall_seconds;
        state.SetIterationTime(exported.wall_seconds);
    }
    const double input_bytes = input.megabytes * 1e6;
    state.counters["output MB"] = written / 1e6 / static_cast<double>(state.iterations());
    state.counters["MB/cpu s"] = written / 1e6 / total.cpu_seconds;
    state.counters["cpu s"] = total.cpu_seconds / static_cast<double>(state.iterations());
    state.counters["dd s"] = copying.wall_seconds / static_cast<double>(state.iterations());
    state.counters["wall / dd"] = total.wall_seconds / copying.wall_seconds;
    state.counters["peak MB"] = total.peak_bytes / 1e6;
    state.counters["peak / in"] = total.peak_bytes / input_bytes;
    std::filesystem::remove(output);
    std::filesystem::remove(copy);
}

} // namespace

BENCHMARK(BM_Export)
    ->ArgNames({"las", "memory"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_ExportProgram)
    ->ArgNames({"las"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

BENCHMARK_MAIN();
