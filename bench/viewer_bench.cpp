// The viewer on the large time file (bench/large_time_file.h), on the offscreen platform:
// - the core's own open of the file, and the viewer's load to a usable window (the file read, the
//   parameters' ranges, the tracks' decimation pyramids, the window built and drawn once), in the
//   same run; the table after the runs gives their ratio;
// - a full redraw of eight tracks (the curves fed anew for the range, everything painted into an
//   offscreen image of 1500 x 900) at the whole file and at two zooms;
// - the peak memory of a process that loads and draws the file once, against the file's size;
// - the newest records drawn first (read from the end of the file, the window built and drawn once)
//   for the large file and for a file of 2.5 GB (sparse: its parameter table, a hole, and the last
//   8 MB of records), against the core's open of the large file.

#include "bench/large_time_file.h"
#include "tests/support/temp_folder.h"
#include "viewer/file_view.h"
#include "viewer/model/newest_records.h"
#include "viewer/track_plot.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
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

// The curves' pyramids are built on a worker: the plot is drawn once they are applied.
void wait_for_pyramids(TrackPlot& plot) {
    QEventLoop loop;
    QObject::connect(&plot, &TrackPlot::pyramids_applied, &loop, &QEventLoop::quit);
    loop.exec();
}

std::unique_ptr<FileView> load_view() {
    auto view = std::make_unique<FileView>(std::make_shared<const RealtimeDocument>(large_time_file().path));
    view->resize(k_width, k_height);
    view->plot().resize(k_width, k_height);
    view->plot().refresh_curves();
    wait_for_pyramids(view->plot());
    render(view->plot());
    return view;
}

// The large file's parameter table, then a hole, then its last 8 MB, ending at 2.5 GB.
const std::string& huge_sparse_file() {
    static const std::string path = [] {
        const auto& large = large_time_file();
        const auto huge = large.folder + "huge.realtim";
        std::string bytes = read_file(large.path);
        const std::size_t table =
            3 + static_cast<unsigned char>(bytes[1]) + 256 * static_cast<unsigned char>(bytes[2]);
        const std::size_t record = 3 + 18 + 4 * LargeTimeFile::k_params;
        // From a record boundary: the records of the last 8 MB and the text sector.
        const std::size_t tail_start = table + (bytes.size() - table - 8'000'000) / record * record;
        write_sparse_file(huge, bytes.substr(0, table), 2'500'000'000ull - (bytes.size() - tail_start),
                          bytes.substr(tail_start));
        return huge;
    }();
    return path;
}

// Arg 0: the large file; 1: the 2.5 GB one.
void BM_NewestFirstDrawn(benchmark::State& state) {
    const auto path = state.range(0) == 0 ? large_time_file().path : huge_sparse_file();
    for (auto _ : state) {
        const auto newest = read_newest_records(path);
        if (!newest) {
            state.SkipWithError("no newest records");
            break;
        }
        FileView view(newest);
        view.resize(k_width, k_height);
        view.plot().resize(k_width, k_height);
        view.plot().refresh_curves();
        wait_for_pyramids(view.plot());
        render(view.plot());
        benchmark::DoNotOptimize(newest->size());
    }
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
BENCHMARK(BM_NewestFirstDrawn)->ArgName("huge")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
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
        wait_for_pyramids(view.plot());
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
    if (ms.count("BM_CoreOpen/iterations:3/real_time") && ms.count("BM_NewestFirstDrawn/huge:0/real_time") &&
        ms.count("BM_NewestFirstDrawn/huge:1/real_time")) {
        const double open = ms.at("BM_CoreOpen/iterations:3/real_time");
        const double newest = ms.at("BM_NewestFirstDrawn/huge:0/real_time");
        const double huge = ms.at("BM_NewestFirstDrawn/huge:1/real_time");
        std::printf("newest records drawn: %.0f MB file %.1f ms = %.3f x the core open (bound 0.1); "
                    "2.5 GB file %.1f ms = %.2f x the %.0f MB figure (bound 1.5)\n",
                    large_time_file().megabytes, newest, newest / open, huge, huge / newest,
                    large_time_file().megabytes);
    }
    return 0;
}
