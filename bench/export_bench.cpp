// Export of the large time file (bench/large_time_file.h) to CSV and to LAS: megabytes of output
// written per second, the file opened once beforehand. The output goes to the temporary folder
// (disk) and, to show the exporter's own speed apart from the disk's, to /dev/shm (memory). A plain
// write of as many bytes to the same place is the baseline: the disk's own rate.

#include "bench/large_time_file.h"
#include "export/export_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

namespace {

const OpenedFile& opened() {
    static const OpenedFile file = open_realtime_file(large_time_file().path);
    return file;
}

// Arg 1: 0 the temporary folder, 1 memory.
std::string output_folder(const benchmark::State& state) {
    return state.range(1) != 0 && std::filesystem::is_directory("/dev/shm") ? "/dev/shm/"
                                                                            : large_time_file().folder;
}

// On a shared machine the wall clock counts the time others hold the processor; the rate per
// second of this process's own processor time is given beside it.
void rate(benchmark::State& state, double written, std::clock_t started) {
    const double cpu_seconds = static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
    state.counters["output MB/s"] = benchmark::Counter(written / 1e6, benchmark::Counter::kIsRate);
    state.counters["MB/cpu s"] = written / 1e6 / cpu_seconds;
    state.counters["output MB"] = written / 1e6 / static_cast<double>(state.iterations());
}

// Arg 0: 0 CSV, 1 LAS.
void BM_Export(benchmark::State& state) {
    ExportRequest request;
    request.format = state.range(0) == 0 ? ExportFormat::csv : ExportFormat::las;
    const auto output = output_folder(state) + "talvex-bench-out" + (state.range(0) == 0 ? ".csv" : ".las");
    const auto& file = opened();
    double written = 0.0;
    const auto started = std::clock();
    for (auto _ : state) {
        export_file(file, large_time_file().path, request, output);
        written += static_cast<double>(std::filesystem::file_size(output));
    }
    rate(state, written, started);
    std::filesystem::remove(output);
}

// 500 MB in 1 MB writes.
void BM_PlainWrite(benchmark::State& state) {
    const auto output = output_folder(state) + "talvex-bench-plain";
    const std::vector<char> block(1 << 20, '7');
    double written = 0.0;
    const auto started = std::clock();
    for (auto _ : state) {
        std::FILE* file = std::fopen(output.c_str(), "wb");
        for (int i = 0; i < 500; ++i)
            std::fwrite(block.data(), 1, block.size(), file);
        std::fclose(file);
        written += 500.0 * static_cast<double>(block.size());
    }
    rate(state, written, started);
    std::filesystem::remove(output);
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
BENCHMARK(BM_PlainWrite)
    ->ArgNames({"", "memory"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

BENCHMARK_MAIN();
