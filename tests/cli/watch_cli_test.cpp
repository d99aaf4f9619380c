// talvex2-unpack --watch as an office server runs it: a real process, real files arriving in the
// input folder, short settle times.

#include "pipeline/run_lock.h"
#include "tests/cli/background_program.h"
#include "tests/pipeline/job_fixture.h"
#include "tests/support/archive_writers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::string processing_line(const std::string& package) {
    return "Обрабатывается файл \"" + package + "\"";
}

// The bytes of an rzip package with one well description and one time-indexed file.
std::string package_bytes(const TempFolder& scratch, const std::string& area, const std::string& well,
                          const std::vector<std::uint32_t>& times) {
    const auto path = scratch / "package.zreg";
    test_support::write_rzip_package(path,
                                     {well_description(area, well), realtime_entry("x.realtim", times)});
    return read_file(path);
}

struct WatchSandbox : JobSandbox {
    // Starts the watcher on the sandbox's folders; program: the executable to run.
    BackgroundProgram& start(const std::string& settle = "0.3", std::string program = "") {
        if (program.empty())
            program = bin_folder() + "talvex2-unpack";
        watcher = std::make_unique<BackgroundProgram>(
            program,
            std::vector<std::string>{"--watch", "--settle", settle, "--from", configuration.from_path, "--to",
                                     configuration.to_path, "--registry", registry_file(), "--work",
                                     work_folder()},
            root / "watch");
        // The watcher says so once its watches are in place.
        EXPECT_TRUE(
            eventually([&] { return watcher->errors().find("слежу за папкой") != std::string::npos; }));
        return *watcher;
    }

    std::string registry_file() const { return root / "registry.bin"; }

    FilesDataStorage registry_on_disk() const {
        FilesDataStorage registry;
        registry.load(registry_file());
        return registry;
    }

    bool recorded(const std::string& package) const {
        FileData ignored;
        return registry_on_disk().find(package, ignored);
    }

    int runs() const { return occurrences(watcher->output(), k_report_heading); }

    // Stops the watcher as the service manager does; its exit code.
    int stop() {
        watcher->signal(SIGTERM);
        return watcher->wait();
    }

    TempFolder scratch; // packages are made here before they are copied or moved in
    std::unique_ptr<BackgroundProgram> watcher;
};

// One writer closes and reopens its package for every piece, with pauses shorter than the settle
// time; the other keeps its package open and goes on after the first is done, with pauses longer
// than the settle time. Neither is taken before it is complete.
TEST(WatchCli, PackageWrittenInPiecesIsUnpackedOnceWhenComplete) {
    WatchSandbox sandbox;
    auto& watcher = sandbox.start("0.8");
    const auto reopened = package_bytes(sandbox.scratch, "A", "reopened", time_span(1, 400));
    const auto held_open = package_bytes(sandbox.scratch, "A", "held", time_span(1, 400));
    const auto piece = [](const std::string& bytes, int i, int pieces) {
        const auto from = bytes.size() * i / pieces;
        return bytes.substr(from, bytes.size() * (i + 1) / pieces - from);
    };

    std::ofstream held(sandbox.input("held.zreg"), std::ios::binary);
    for (int i = 0; i < 8; ++i) {
        std::ofstream(sandbox.input("reopened.zreg"), std::ios::binary | std::ios::app)
            << piece(reopened, i, 8);
        if (i % 2 == 0)
            held << piece(held_open, i / 2, 6) << std::flush;
        std::this_thread::sleep_for(100ms);
    }
    for (int i = 4; i < 6; ++i) {
        std::this_thread::sleep_for(1000ms);
        held << piece(held_open, i, 6) << std::flush;
    }
    held.close();

    ASSERT_TRUE(eventually([&] {
        return sandbox.recorded(sandbox.input("held.zreg")) &&
               sandbox.recorded(sandbox.input("reopened.zreg"));
    })) << watcher.errors();
    EXPECT_EQ(sandbox.stop(), 0) << watcher.errors();
    const auto errors = watcher.errors();
    EXPECT_EQ(occurrences(errors, processing_line(sandbox.input("held.zreg"))), 1) << errors;
    EXPECT_EQ(occurrences(errors, processing_line(sandbox.input("reopened.zreg"))), 1) << errors;
    EXPECT_EQ(occurrences(errors, "ОШИБКА"), 0) << errors;
    EXPECT_EQ(record_times(sandbox.data("A/held/x.realtim")), time_span(1, 400));
    EXPECT_EQ(record_times(sandbox.data("A/reopened/x.realtim")), time_span(1, 400));
}

} // namespace
