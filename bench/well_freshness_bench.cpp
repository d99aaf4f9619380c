// talvex2-unpack --wells over a data folder of 500 wells, each with a well file of about 1 GB (sparse:
// a parameter table, a hole, and the last 100 KiB of records), with a warm cache: the time of one
// listing and the bytes it reads per well, without the well-file index (every file read at its end)
// and with it (every file vouched for).

#include "pipeline/well_file_index.h"
#include "pipeline/well_freshness.h"
#include "realtime/file_storage.h"
#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int k_wells = 500;
constexpr std::uint32_t k_now = 1'800'000'000;

// /proc/self/io: bytes this process asked the system to read.
double bytes_read() {
    FILE* io = std::fopen("/proc/self/io", "r");
    char line[128];
    double bytes = 0;
    while (io != nullptr && std::fgets(line, sizeof line, io) != nullptr) {
        if (std::strncmp(line, "rchar:", 6) == 0)
            bytes = std::atof(line + 6);
    }
    if (io != nullptr)
        std::fclose(io);
    return bytes;
}

struct DataFolder {
    DataFolder() {
        FileStorage storage;
        for (int p = 0; p < 64; ++p)
            storage.add_param({{"", "", ""}, "key" + std::to_string(p), 0.0f, 1000.0f});
        storage.reset_records(400); // 277 bytes each: about 110 KB of records
        for (std::int32_t r = 0; r < storage.record_count(); ++r)
            storage.record(r)->time = k_now - 3600 + 5 * static_cast<std::uint32_t>(r);
        storage.text_values.set("well", "1");
        storage.write_file(folder / "model.realtim");
        const auto bytes = read_file(folder / "model.realtim");
        const std::size_t table =
            3 + static_cast<unsigned char>(bytes[1]) + 256 * static_cast<unsigned char>(bytes[2]);
        for (int w = 0; w < k_wells; ++w) {
            const auto well =
                folder / ("data/area" + std::to_string(w % 10) + "/well" + std::to_string(w) + "/");
            std::filesystem::create_directories(well);
            const auto path = well + "1.realtim";
            write_sparse_file(path, bytes.substr(0, table), 1'000'000'000ull + 4096ull * w,
                              bytes.substr(table));
            index.record(path, {k_now - 60, 0});
        }
    }
    TempFolder folder;
    WellFileIndex index{folder / "work.wells"};
    WellFileIndex no_index{folder / "none.wells"};
};

DataFolder& data_folder() {
    static DataFolder made;
    return made;
}

void list_wells(benchmark::State& state, const WellFileIndex& index) {
    auto& data = data_folder();
    benchmark::DoNotOptimize(wells_by_freshness(data.folder / "data/", index, k_now, 120)); // warms the cache
    const double before = bytes_read();
    for (auto _ : state) {
        const auto wells = wells_by_freshness(data.folder / "data/", index, k_now, 120);
        if (wells.size() != k_wells || !wells.back().newest)
            state.SkipWithError("a well without its newest record");
    }
    state.counters["KiB_per_well"] =
        (bytes_read() - before) / static_cast<double>(state.iterations()) / k_wells / 1024.0;
}

void BM_WellsByFileEnds(benchmark::State& state) {
    list_wells(state, data_folder().no_index);
}

void BM_WellsByIndex(benchmark::State& state) {
    list_wells(state, data_folder().index);
}

BENCHMARK(BM_WellsByFileEnds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WellsByIndex)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
