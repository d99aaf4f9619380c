// talvex2-unpack --watch: from the moment packages are complete in the input folder (moved in
// whole) to their data in the well folders, for 1 and for 100 packages at once. Target: the
// settle time plus at most the time of a single run of the same packages (talvex2-unpack run once,
// measured here on a copy of them). Also the processor time the watcher uses while idle.
//
// The packages: one well each, 2000 drilling records. TALVEX_BENCH_SETTLE (seconds, default 0.5)
// sets the settle time.

#include "tests/cli/background_program.h"
#include "tests/pipeline/job_fixture.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t k_records = 2000;

double settle_seconds() {
    const char* text = std::getenv("TALVEX_BENCH_SETTLE");
    return text ? std::atof(text) : 0.5;
}

// The programs lie beside this benchmark.
std::string program() {
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        throw std::runtime_error("cannot find the folder of the benchmark");
    return (fs::path(self).parent_path() / "talvex2-unpack").string();
}

// count packages for wells "<batch>_<i>" under the folder, each one realtime file.
std::vector<std::string> write_batch(const std::string& folder, const std::string& batch, int count) {
    const auto records = test_support::drilling_records(1000000, k_records, 2000, 1, 10);
    const auto realtime = test_support::drilling_sector_file(records);
    std::vector<std::string> wells;
    for (int i = 0; i < count; ++i) {
        wells.push_back(batch + "_" + std::to_string(i));
        test_support::write_rzip_package(folder + wells.back() + ".zreg",
                                         {well_description("bench", wells.back()), {"x.realtim", realtime}});
    }
    return wells;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One run of talvex2-unpack over a copy of the packages, as a cron job would start it.
double single_run_seconds(const std::string& packages, const TempFolder& scratch) {
    const auto input = scratch / "single/input/";
    fs::create_directories(input);
    fs::copy(packages, input);
    const auto start = Clock::now();
    const auto run = run_program_in(scratch.path(), program(),
                                    {"--from", input, "--to", scratch / "single/data/", "--registry",
                                     scratch / "single/registry.bin", "--work", scratch / "single/work"});
    const double seconds = seconds_since(start);
    if (run.exit_code != 0)
        throw std::runtime_error("the single run failed: " + run.errors);
    return seconds;
}

void BM_WatchLatency(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    JobSandbox sandbox;
    TempFolder scratch;
    const auto settle = settle_seconds();
    BackgroundProgram watcher(program(),
                              {"--watch", "--settle", std::to_string(settle), "--from",
                               sandbox.configuration.from_path, "--to", sandbox.configuration.to_path,
                               "--registry", sandbox.root / "registry.bin", "--work", sandbox.work_folder()},
                              sandbox.root / "watch");
    if (!eventually([&] { return watcher.errors().find("слежу за папкой") != std::string::npos; }))
        state.SkipWithError("the watcher did not start");

    double latency = 0, single_run = 0;
    int batch = 0;
    for (auto _ : state) {
        const auto name = "b" + std::to_string(batch++);
        const auto packages = scratch.make_folder(name);
        const auto wells = write_batch(packages, name, count);
        single_run += single_run_seconds(packages, scratch);
        fs::remove_all(scratch / "single");

        // Moved in whole: the packages are complete from this moment on.
        const auto start = Clock::now();
        fs::rename(packages, sandbox.input(name));
        std::size_t arrived = 0;
        while (arrived < wells.size()) {
            if (fs::exists(sandbox.data("bench/" + wells[arrived] + "/x.realtim")))
                ++arrived;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const double seconds = seconds_since(start);
        state.SetIterationTime(seconds);
        latency += seconds;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["packages"] = count;
    state.counters["settle_s"] = settle;
    state.counters["single_run_s"] = single_run / iterations;
    state.counters["over_settle_plus_run_s"] = (latency - single_run) / iterations - settle;

    // Idle: nothing settling, nothing to run.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto ticks = watcher.cpu_ticks();
    const auto wake_ups = watcher.wake_ups();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    state.counters["idle_cpu_ms_in_3s"] = (watcher.cpu_ticks() - ticks) * 1000.0 / sysconf(_SC_CLK_TCK);
    state.counters["idle_wake_ups_in_3s"] = watcher.wake_ups() - wake_ups;
    watcher.signal(SIGTERM);
    if (watcher.wait() != 0)
        state.SkipWithError("the watcher did not end with 0");
}

BENCHMARK(BM_WatchLatency)->Arg(1)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
