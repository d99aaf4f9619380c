// Opening a sector file whose text sectors hold many distinct names (256 KB, 512 KB and 1 MB of
// name=value lines): each line's name is looked up in its sector and in the storage, so the time
// must grow with the size of the text, not with its square.

#include "realtime/file_storage.h"
#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// A sector file of text values only, about kilobytes of them.
std::string write_text_file(const TempFolder& folder, std::int64_t kilobytes) {
    FileStorage storage;
    for (std::int32_t i = 0;
         static_cast<std::int64_t>(storage.text_values.text().size()) < kilobytes << 10;) {
        for (const std::int32_t end = i + 1000; i < end; ++i) {
            char line[32];
            std::snprintf(line, sizeof line, "%08d", i);
            storage.text_values.set(std::string("name ") + line, std::string("value ") + line);
        }
    }
    const auto path = folder.path() + "text.realtim";
    storage.write_file(path);
    return path;
}

void BM_OpenTextValues(benchmark::State& state) {
    const TempFolder folder;
    const auto path = write_text_file(folder, state.range(0));
    std::int32_t lines = 0;
    for (auto _ : state) {
        FileStorage storage;
        storage.open(path);
        lines = storage.text_values.count();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = lines;
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 10));
}
BENCHMARK(BM_OpenTextValues)
    ->ArgName("kilobytes")
    ->Arg(256)
    ->Arg(512)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
