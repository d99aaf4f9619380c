// The viewer on the large time file (bench/large_time_file.h), on the offscreen platform:
// - the core's own open of the file, and the viewer's load to a usable window (the file read, the
//   parameters' ranges, the tracks' decimation pyramids, the window built and drawn once), in the
//   same run; the table after the runs gives their ratio;
// - a full redraw of eight tracks (the curves fed anew for the range, everything painted into an
//   offscreen image of 1500 x 900) at the whole file and at two zooms;
// - the peak memory of a process that loads and draws the file once, against the file's size.

#include "bench/large_time_file.h"
#include "viewer/file_view.h"
#include "viewer/track_plot.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cstring>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

constexpr int k_width = 1500;
constexpr int k_height = 900;

void render(TrackPlot& plot) {
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QCPPainter painter(&image);
    plot.toPainter(&painter, plot.width(), plot.height());
}

std::unique_ptr<FileView> load_view() {
    auto view = std::make_unique<FileView>(std::make_shared<const RealtimeDocument>(large_time_file().path));
    view->resize(k_width, k_height);
    view->plot().resize(k_width, k_height);
    view->plot().refresh_curves();
    render(view->plot());
    return view;
}

void set_rate(benchmark::State& state) {
    state.counters["MB/s"] = benchmark::Counter(
        large_time_file().megabytes * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CoreOpen(benchmark::State& state) {
    for (auto _ : state) {
        FileStorage storage;
        storage.open(large_time_file().path);
        benchmark::DoNotOptimize(storage.record_count());
    }
    set_rate(state);
}

void BM_ViewerLoad(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(load_view().get());
    set_rate(state);
}

// Arg: the part of the file in view, 1 in n.
void BM_Redraw8Tracks(benchmark::State& state) {
    static const auto view = load_view();
    auto& plot = view->plot();
    const auto& document = view->document();
    const double first = document.key(0);
    const double span = (document.key(document.size() - 1) - first) / static_cast<double>(state.range(0));
    double shift = 0.0;
    for (auto _ : state) {
        shift = shift == 0.0 ? span / 7 : 0.0; // a new range each time, as a pan gives
        plot.set_index_range(first + span + shift, first + 2 * span + shift);
        render(plot);
    }
    plot.show_all();
}

BENCHMARK(BM_CoreOpen)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ViewerLoad)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Redraw8Tracks)
    ->ArgName("zoom")
    ->Arg(1)
    ->Arg(10)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            milliseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> milliseconds;
};

long peak_kilobytes() {
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long kilobytes = 0;
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kilobytes = std::atol(line + 6);
    }
    if (status != nullptr)
        std::fclose(status);
    return kilobytes;
}

// Loads and draws the file in a process of its own; the peak resident memory in bytes.
double load_peak(const std::string& path) {
    const auto command = "/proc/" + std::to_string(getpid()) + "/exe --load-once '" + path + "'";
    FILE* child = popen(command.c_str(), "r");
    double kilobytes = 0.0;
    if (child == nullptr || std::fscanf(child, "%lf", &kilobytes) != 1)
        kilobytes = 0.0;
    if (child != nullptr)
        pclose(child);
    return kilobytes * 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--load-once") == 0) {
        FileView view(std::make_shared<const RealtimeDocument>(argv[2]));
        view.plot().resize(k_width, k_height);
        render(view.plot());
        std::printf("%ld\n", peak_kilobytes());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& ms = reporter.milliseconds;
    if (ms.count("BM_CoreOpen/iterations:3/real_time") && ms.count("BM_ViewerLoad/iterations:3/real_time")) {
        const double open = ms.at("BM_CoreOpen/iterations:3/real_time");
        const double load = ms.at("BM_ViewerLoad/iterations:3/real_time");
        const double file_bytes = large_time_file().megabytes * 1e6;
        const double peak = load_peak(large_time_file().path);
        std::printf(
            "\nfile %.0f MB; core open %.0f ms; viewer usable %.0f ms = %.2f x the open (bound 1.3)\n",
            large_time_file().megabytes, open, load, load / open);
        std::printf("peak memory of a load: %.0f MB = %.2f x the file (bound 1.3)\n", peak / 1e6,
                    peak / file_bytes);
    }
    return 0;
}
