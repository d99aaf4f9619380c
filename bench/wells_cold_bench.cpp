// talvex2-unpack --wells over a data folder of 500 wells after the page cache is dropped, as the first
// look of the day at a server finds it: the whole program's wall time, text and JSON. The well files
// are written whole (no holes) as the merge writes them, 1 to 7 MB each and three of 100, 200 and
// 400 MB, their entries in the well-file index as a merge records them; every 50th well has lost its
// entry, as a file changed by another program has, and is read at its end. Needs root to drop the
// cache.

#include "pipeline/well_file_index.h"
#include "realtime/file_storage.h"
#include "realtime/sector_tail.h"
#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int k_wells = 500;
constexpr std::uint32_t k_now = 1'800'000'000;
constexpr std::int32_t k_record_bytes = 4 + 64 * 4;

// A well file of about megabytes MB, its records 5 s apart up to its newest time.
void write_well_file(const std::string& path, int megabytes, std::uint32_t newest) {
    FileStorage storage;
    for (int p = 0; p < 64; ++p)
        storage.add_param({{"", "", ""}, "key" + std::to_string(p), 0.0f, 1000.0f});
    const std::int32_t records = megabytes * (1 << 20) / k_record_bytes;
    storage.reset_records(records);
    for (std::int32_t r = 0; r < records; ++r)
        storage.record(r)->time = newest - 5 * static_cast<std::uint32_t>(records - 1 - r);
    storage.text_values.set("well", path);
    storage.write_file(path);
}

struct DataFolder {
    DataFolder() {
        WellFileIndex index(work + ".wells");
        for (int w = 0; w < k_wells; ++w) {
            const auto well =
                folder / ("data/area" + std::to_string(w % 10) + "/well" + std::to_string(w) + "/");
            std::filesystem::create_directories(well);
            const int megabytes = w < 3 ? 100 << w : 1 + w % 7;
            const std::uint32_t newest = k_now - 60 * static_cast<std::uint32_t>(w);
            write_well_file(well + "1.realtim", megabytes, newest);
            if (w % 50 != 49)
                index.record(well + "1.realtim",
                             {newest, trailing_texts_start(well + "1.realtim", 1 << 20).value(), true});
        }
        index.save();
        sync();
    }
    TempFolder folder;
    std::string work = folder / "work";
};

DataFolder& data_folder() {
    static DataFolder made;
    return made;
}

bool drop_page_cache() {
    sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    drop << "3\n";
    drop.close();
    return static_cast<bool>(drop);
}

// The program's wall time, its output written to the file output.
double run_seconds(const std::vector<std::string>& arguments, const std::string& output) {
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto started = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + arguments[0]);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(arguments[0] + " failed");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// Arg: 0 text, 1 JSON.
void BM_WellsColdCache(benchmark::State& state) {
    auto& data = data_folder();
    std::vector<std::string> arguments{TALVEX_UNPACK_PROGRAM, "--wells", "--to",
                                       data.folder / "data/", "--work",  data.work};
    if (state.range(0) != 0)
        arguments.push_back("--json");
    for (auto _ : state) {
        if (!drop_page_cache()) {
            state.SkipWithError("the page cache cannot be dropped (needs root)");
            break;
        }
        state.SetIterationTime(run_seconds(arguments, data.folder / "report"));
    }
    const auto report = read_file(data.folder / "report");
    if (report.find(state.range(0) != 0 ? "\"newest\": null" : "нет записей") != std::string::npos)
        state.SkipWithError("a well without its newest record");
}

BENCHMARK(BM_WellsColdCache)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
