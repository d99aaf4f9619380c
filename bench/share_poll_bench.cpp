// talvex2-unpack --watch on a share that raises no events, stood in for by a local folder forced to
// polling (TALVEX2_FORCE_POLLING=1): 10,000 packages in 500 folders. Goals: at most 50 ms of
// processor time per rescan, and a new package's data in place within the settle time plus the
// poll interval plus one run of that package.
//
// BM_ShareRescan: one rescan of the share as the watcher makes it (sizes and times, no contents),
// nothing changed; its CPU time is the figure. BM_PolledWatcher: the program itself; the processor
// time it uses per rescan while idle, and the latency from a package moved in to its data.

#include "cli/package_scan.h"
#include "tests/cli/background_program.h"
#include "tests/pipeline/job_fixture.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int k_folders = 500;
constexpr int k_packages_per_folder = 20;
constexpr double k_settle_s = 0.5;
constexpr double k_poll_s = 1.0;

std::string program() {
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        throw std::runtime_error("cannot find the folder of the benchmark");
    return (fs::path(self).parent_path() / "talvex2-unpack").string();
}

// The share: stations' folders of packages; the registry holds them all, as after months of work.
void write_share(const std::string& input, const std::string& registry_file) {
    FilesDataStorage registry;
    for (int folder = 0; folder < k_folders; ++folder) {
        const auto station = input + "station" + std::to_string(folder) + "/";
        fs::create_directories(station);
        for (int i = 0; i < k_packages_per_folder; ++i) {
            const auto package = station + std::to_string(i) + ".zreg";
            write_file(package, "package " + std::to_string(i));
            registry.set(package, FileData{static_cast<std::int32_t>(fs::file_size(package))});
        }
    }
    registry.save(registry_file);
}

void BM_ShareRescan(benchmark::State& state) {
    TempFolder share;
    write_share(share / "input/", share / "registry.bin");
    PackageScan scan;
    if (scan.changed(share / "input/").size() != k_folders * k_packages_per_folder)
        state.SkipWithError("the first look did not find every package");
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state)
        benchmark::DoNotOptimize(scan.changed(share / "input/"));
    getrusage(RUSAGE_SELF, &after);
    const auto ms = [](const timeval& a, const timeval& b) {
        return (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_usec - a.tv_usec) / 1e3;
    };
    state.counters["user_ms"] =
        benchmark::Counter(ms(before.ru_utime, after.ru_utime), benchmark::Counter::kAvgIterations);
    state.counters["system_ms"] =
        benchmark::Counter(ms(before.ru_stime, after.ru_stime), benchmark::Counter::kAvgIterations);
    state.counters["packages"] = k_folders * k_packages_per_folder;
    state.counters["folders"] = k_folders;
}

BENCHMARK(BM_ShareRescan)->Unit(benchmark::kMillisecond);

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_PolledWatcher(benchmark::State& state) {
    JobSandbox sandbox;
    TempFolder scratch;
    const auto registry_file = sandbox.root / "registry.bin";
    write_share(sandbox.configuration.from_path, registry_file);
    setenv("TALVEX2_FORCE_POLLING", "1", 1);
    BackgroundProgram watcher(program(),
                              {"--watch", "--settle", std::to_string(k_settle_s), "--poll",
                               std::to_string(k_poll_s), "--from", sandbox.configuration.from_path, "--to",
                               sandbox.configuration.to_path, "--registry", registry_file, "--work",
                               sandbox.work_folder()},
                              sandbox.root / "watch");
    unsetenv("TALVEX2_FORCE_POLLING");
    // The first look takes every package; the registry holds them all, so the run finds nothing new.
    if (!eventually([&] { return watcher.output().find(k_nothing_new) != std::string::npos; }))
        state.SkipWithError("the watcher did not take its first look");

    // Idle rescans: nothing changes on the share.
    constexpr int k_rescans = 10;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto ticks = watcher.cpu_ticks();
    std::this_thread::sleep_for(std::chrono::duration<double>(k_rescans * k_poll_s));
    const double cpu_ms = (watcher.cpu_ticks() - ticks) * 1000.0 / sysconf(_SC_CLK_TCK);

    double latency = 0, single_run = 0;
    int batch = 0;
    const auto entries = [](const std::string& well) {
        return std::vector<test_support::RzipEntry>{
            well_description("bench", well),
            {"x.realtim",
             test_support::drilling_sector_file(test_support::drilling_records(1000000, 2000, 2000, 1, 10))}};
    };
    for (auto _ : state) {
        const auto well = "new" + std::to_string(batch++);
        const auto made = scratch / (well + ".zreg");
        test_support::write_rzip_package(made, entries(well));
        // One run of the same package, as a cron job would start it.
        const auto single_input = scratch.make_folder("single/input");
        fs::copy_file(made, single_input + well + ".zreg");
        const auto run_start = Clock::now();
        run_program_in(scratch.path(), program(),
                       {"--from", single_input, "--to", scratch / "single/data/", "--registry",
                        scratch / "single/registry.bin", "--work", scratch / "single/work"});
        single_run += seconds_since(run_start);
        fs::remove_all(scratch / "single");

        const auto start = Clock::now();
        fs::rename(made, sandbox.input("station" + std::to_string(batch % k_folders) + "/" + well + ".zreg"));
        while (!fs::exists(sandbox.data("bench/" + well + "/x.realtim")))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const double seconds = seconds_since(start);
        state.SetIterationTime(seconds);
        latency += seconds;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["cpu_ms_per_rescan"] = cpu_ms / k_rescans;
    state.counters["settle_s"] = k_settle_s;
    state.counters["poll_s"] = k_poll_s;
    state.counters["single_run_s"] = single_run / iterations;
    state.counters["goal_s"] = k_settle_s + k_poll_s + single_run / iterations;
    state.counters["latency_s"] = latency / iterations;
    watcher.signal(SIGTERM);
    if (watcher.wait() != 0)
        state.SkipWithError("the watcher did not end with 0");
}

BENCHMARK(BM_PolledWatcher)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
