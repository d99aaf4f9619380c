// The main window's refresh ("Обновить списки", F5) of a data folder of 500 wells with 20 files each
// and an input folder of 5,000 packages. The folders are read on a worker thread; what the
// user-interface thread still does is the refresh call and each handling of events until both
// lists and the wells' freshness are shown. longest_ui_ms is the longest of these stretches over all
// runs: the longest frame the window can miss (goal: at most 50 ms). It includes any time the thread
// was not running (waiting for a processor or a lock); longest_ui_cpu_ms, the thread's own processor
// time in its longest stretch, leaves that out. The scan alone, as it would cost the user-interface thread if
// it ran there, is timed beside it.

#include "app/browser_model.h"
#include "app/main_window.h"
#include "tests/support/temp_folder.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>

namespace {

constexpr int k_areas = 25;
constexpr int k_wells_per_area = 20;
constexpr int k_files_per_well = 20;
constexpr int k_packages = 5000;

struct BigFolders {
    BigFolders() {
        for (int area = 0; area < k_areas; ++area)
            for (int well = 0; well < k_wells_per_area; ++well)
                for (int file = 0; file < k_files_per_well; ++file)
                    root.write("data/A" + std::to_string(area) + "/W" + std::to_string(well) + "/" +
                               std::to_string(file) + (file % 2 ? ".realtim" : ".rac"));
        for (int package = 0; package < k_packages; ++package)
            root.write("input/" + std::to_string(package) + ".zreg");
        root.write("talvex2.ini",
                   "[options]\nto_path=" + root / "data/" + "\nfrom_path=" + root / "input/" + "\n");
    }
    TempFolder root;
};

const BigFolders& folders() {
    static const BigFolders made;
    return made;
}

// Every well's freshness is in the tree: the last thing the refresh shows.
bool freshness_shown(QTreeWidget& tree) {
    auto* all = tree.topLevelItem(0);
    return all && all->childCount() > 0 && all->child(0)->childCount() > 0 &&
           !all->child(0)->child(0)->text(1).isEmpty();
}

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The longest stretches seen so far, in milliseconds: by the clock and in the thread's processor time.
struct Longest {
    template <typename Fn> void time(Fn fn) {
        QElapsedTimer timer;
        const double cpu_before = thread_cpu_ms();
        timer.start();
        fn();
        wall = std::max(wall, static_cast<double>(timer.nsecsElapsed()) / 1e6);
        cpu = std::max(cpu, thread_cpu_ms() - cpu_before);
    }
    double wall = 0;
    double cpu = 0;
};

void BM_RefreshOfBigFolders(benchmark::State& state) {
    TRecMainForm window(folders().root.path());
    window.show();
    auto* refresh = window.findChild<QAction*>("N10");
    Longest longest;
    for (auto _ : state) {
        longest.time([&] { refresh->trigger(); });
        while (window.refreshing() || !freshness_shown(*window.Tree))
            longest.time([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
    }
    state.counters["longest_ui_ms"] = longest.wall;
    state.counters["longest_ui_cpu_ms"] = longest.cpu;
    state.counters["wells"] = k_areas * k_wells_per_area;
    state.counters["packages"] = k_packages;
}
BENCHMARK(BM_RefreshOfBigFolders)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_ScanOfBigFoldersAlone(benchmark::State& state) {
    const auto& root = folders().root;
    for (auto _ : state) {
        TREE_NODE tree(0, root / "data/", "Все данные");
        tree.populate();
        std::vector<PORE_FILES> files;
        for (const auto& area : tree.children)
            for (const auto& well : area->children)
                list_well_files(*well, files);
        benchmark::DoNotOptimize(packed_files(root / "input/"));
    }
}
BENCHMARK(BM_ScanOfBigFoldersAlone)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const TempFolder config_home; // the window's mirror of the data folder goes here
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config_home.path()));
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
