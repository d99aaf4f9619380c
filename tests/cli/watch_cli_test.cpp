// talvex2-unpack --watch as an office server runs it: a real process, real files arriving in the
// input folder, short settle times.

#include "pipeline/run_lock.h"
#include "pipeline/work_folder.h"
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

// A copy of talvex2-unpack beside an archiver that holds every 7-Zip package until it is
// released, so that a test can act while a run is surely in hand.
struct HeldArchiver {
    explicit HeldArchiver(const TempFolder& root) : folder(root.make_folder("program")) {
        fs::copy_file(bin_folder() + "talvex2-unpack", program());
        write_file(folder + "7za", "#!/bin/sh\nwhile [ ! -e " + quoted(folder + "go") +
                                       " ]; do sleep 0.02; done\nexec " + quoted(bin_folder() + "7za") +
                                       " \"$@\"\n");
        fs::permissions(folder + "7za", fs::perms::owner_all);
    }
    std::string program() const { return folder + "talvex2-unpack"; }
    void release() const { write_file(folder + "go", ""); }

    std::string folder;
};

void write_7z_package(const std::string& path, const std::string& area, const std::string& well,
                      const std::vector<std::uint32_t>& times) {
    const auto description = well_description(area, well);
    test_support::write_7z_archive(
        path, {{description.name, description.content}, {"x.realtim", realtime_file(times)}});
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

// Three ways a batch arrives: a whole folder moved in, packages written into sub-folders made on
// the spot, and packages written at the top.
TEST(WatchCli, HundredPackagesDroppedAtOnceAreEachUnpackedOnce) {
    WatchSandbox sandbox;
    auto& watcher = sandbox.start();
    const auto name = [](int i) { return "p" + std::to_string(i) + ".zreg"; };
    const auto entries = [](int i) {
        return std::vector<test_support::RzipEntry>{well_description("A", std::to_string(i)),
                                                    realtime_entry("x.realtim", time_span(i + 1, i + 3))};
    };
    std::vector<std::string> packages;
    for (int i = 0; i < 40; ++i) {
        test_support::write_rzip_package(sandbox.scratch.make_folder("batch") + name(i), entries(i));
        packages.push_back(sandbox.input("moved/" + name(i)));
    }
    fs::rename(sandbox.scratch / "batch", sandbox.input("moved"));
    for (int i = 40; i < 100; ++i) {
        const auto relative = (i < 70 ? "new/deep" + std::to_string(i % 3) + "/" : std::string()) + name(i);
        sandbox.write_package(relative, entries(i));
        packages.push_back(sandbox.input(relative));
    }

    ASSERT_TRUE(eventually([&] { return sandbox.registry_on_disk().entries().size() == 100; }))
        << watcher.errors();
    // Time for a package noticed twice to show up twice, were it taken twice.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(sandbox.stop(), 0);
    const auto errors = watcher.errors();
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(occurrences(errors, processing_line(packages[i])), 1) << packages[i];
        EXPECT_EQ(record_times(sandbox.data("A/" + std::to_string(i) + "/x.realtim")),
                  time_span(i + 1, i + 3));
    }
}

// The registry still decides: a package moved over by a larger one is new, the same bytes written
// again are not, and a package nobody touched is not even looked at.
TEST(WatchCli, PackageReplacedByALargerOneIsUnpackedAgainAndAnUnchangedOneIsNot) {
    WatchSandbox sandbox;
    sandbox.write_package("p.zreg",
                          {well_description("A", "P"), realtime_entry("x.realtim", time_span(1, 3))});
    sandbox.write_package("q.zreg",
                          {well_description("A", "Q"), realtime_entry("x.realtim", time_span(1, 3))});
    auto& watcher = sandbox.start(); // its first run takes what is already there
    ASSERT_TRUE(eventually([&] { return sandbox.runs() == 1; })) << watcher.errors();

    const auto larger = sandbox.scratch / "larger.zreg";
    write_file(larger, package_bytes(sandbox.scratch, "A", "P", time_span(1, 6)));
    fs::rename(larger, sandbox.input("p.zreg"));
    ASSERT_TRUE(eventually([&] { return sandbox.runs() == 2; })) << watcher.errors();
    // The merge takes the records from the well's last time plus 2 on.
    EXPECT_EQ(record_times(sandbox.data("A/P/x.realtim")), (std::vector<std::uint32_t>{1, 2, 3, 5, 6}));

    // Unpacked again, it would bring the well's folder back.
    fs::remove_all(sandbox.data("A/P"));
    write_file(sandbox.input("p.zreg"), read_file(sandbox.input("p.zreg")));
    ASSERT_TRUE(eventually([&] { return sandbox.runs() == 3; })) << watcher.errors();
    EXPECT_EQ(sandbox.stop(), 0);

    const auto output = watcher.output();
    EXPECT_EQ(occurrences(output, data_line("P", "x.realtim")), 2) << output;
    EXPECT_TRUE(output.ends_with(k_report_heading + "\n" + k_nothing_new + "\n")) << output;
    EXPECT_FALSE(fs::exists(sandbox.data("A/P")));
    EXPECT_EQ(occurrences(watcher.errors(), processing_line(sandbox.input("q.zreg"))), 1);
}

// Each report starts with the local time, as the desktop program stamps its log lines.
TEST(WatchCli, EachReportIsStampedWithTheTime) {
    WatchSandbox sandbox;
    auto& watcher = sandbox.start();
    sandbox.write_package("p.zreg", {well_description("A", "P"), realtime_entry("x.realtim", {1})});
    ASSERT_TRUE(eventually([&] { return sandbox.runs() == 1; })) << watcher.errors();
    EXPECT_EQ(sandbox.stop(), 0);
    const auto output = watcher.output();
    const auto stamp_end = output.find(" \t " + k_report_heading + "\n");
    ASSERT_NE(stamp_end, std::string::npos) << output;
    EXPECT_NE(output.substr(0, stamp_end).find("г. "), std::string::npos) << output;
    EXPECT_EQ(output.substr(stamp_end + 3), k_report_heading + "\n" + data_line("P", "x.realtim") + "\n");
}

TEST(WatchCli, IdleWatcherNeitherWakesNorUsesProcessorTime) {
    WatchSandbox sandbox;
    for (int i = 0; i < 20; ++i)
        sandbox.root.make_folder("input/" + std::to_string(i % 4) + "/" + std::to_string(i));
    sandbox.write_package("0/p.zreg", {well_description("A", "P"), realtime_entry("x.realtim", {1})});
    auto& watcher = sandbox.start();
    ASSERT_TRUE(eventually([&] { return sandbox.runs() == 1; })) << watcher.errors();
    std::this_thread::sleep_for(200ms); // the registry is saved after the report

    const auto ticks = watcher.cpu_ticks();
    const auto wake_ups = watcher.wake_ups();
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(watcher.wake_ups(), wake_ups);
    EXPECT_LT((watcher.cpu_ticks() - ticks) * 1000 / sysconf(_SC_CLK_TCK), 20);
    EXPECT_EQ(sandbox.stop(), 0);
}

// The stop request comes while the archiver holds the first of two packages of one run.
TEST(WatchCli, StopDuringARunFinishesThePackageInHandSavesTheRegistryAndExits0) {
    WatchSandbox sandbox;
    const HeldArchiver archiver(sandbox.root);
    auto& watcher = sandbox.start("0.3", archiver.program());
    write_7z_package(sandbox.input("1.7z_reg"), "A", "W", time_span(1, 50));
    sandbox.write_package("2.zreg", {well_description("A", "V"), realtime_entry("x.realtim", {1})});
    ASSERT_TRUE(eventually([&] {
        return watcher.errors().find(processing_line(sandbox.input("1.7z_reg"))) != std::string::npos;
    })) << watcher.errors();

    watcher.signal(SIGTERM);
    std::this_thread::sleep_for(200ms);
    archiver.release();
    EXPECT_EQ(watcher.wait(), 0) << watcher.errors();
    EXPECT_TRUE(sandbox.recorded(sandbox.input("1.7z_reg")));
    EXPECT_EQ(record_times(sandbox.data("A/W/x.realtim")), time_span(1, 50));
    EXPECT_FALSE(sandbox.recorded(sandbox.input("2.zreg")));
    EXPECT_FALSE(fs::exists(sandbox.data("A/V")));
}

// A desktop run holds the work folder: the watcher says so once, leaves the folder alone and
// unpacks as soon as the other run is over.
TEST(WatchCli, RunHeldOffByAnotherProgramWaitsForItAndLeavesItsWorkFolderAlone) {
    WatchSandbox sandbox;
    ASSERT_TRUE(claim_work_folder(sandbox.work_folder())); // as the other run did
    write_file(sandbox.work_folder() + "/left_by_the_other_run", "data");
    auto other_run = std::make_unique<RunLock>(sandbox.work_folder());
    auto& watcher = sandbox.start();
    sandbox.write_package("p.zreg", {well_description("A", "P"), realtime_entry("x.realtim", {1})});
    const std::string busy = "Распаковка уже идёт в другой программе";
    ASSERT_TRUE(eventually([&] { return watcher.errors().find(busy) != std::string::npos; }))
        << watcher.errors();
    std::this_thread::sleep_for(1500ms); // past a retry or two
    EXPECT_TRUE(fs::exists(sandbox.work_folder() + "/left_by_the_other_run"));
    EXPECT_EQ(sandbox.runs(), 0);
    EXPECT_FALSE(fs::exists(sandbox.registry_file()));

    other_run.reset();
    ASSERT_TRUE(eventually([&] { return sandbox.recorded(sandbox.input("p.zreg")); })) << watcher.errors();
    EXPECT_EQ(sandbox.stop(), 0);
    EXPECT_EQ(occurrences(watcher.errors(), busy), 1) << watcher.errors();
    EXPECT_EQ(record_times(sandbox.data("A/P/x.realtim")), std::vector<std::uint32_t>{1});
}

// A second watcher on the same work folder is turned away; a single run gets in between the
// watcher's runs.
TEST(WatchCli, SecondWatcherIsTurnedAwayButASingleRunGetsIn) {
    WatchSandbox sandbox;
    auto& watcher = sandbox.start();
    const std::vector<std::string> folders{
        "--from",     sandbox.configuration.from_path, "--to",   sandbox.configuration.to_path,
        "--registry", sandbox.registry_file(),         "--work", sandbox.work_folder()};
    auto arguments = folders;
    arguments.insert(arguments.begin(), "--watch");
    const auto second = run_program_in(sandbox.root.path(), bin_folder() + "talvex2-unpack", arguments);
    EXPECT_EQ(second.exit_code, 3);
    EXPECT_NE(second.errors.find("уже следит другая программа"), std::string::npos) << second.errors;

    const auto single = run_program_in(sandbox.root.path(), bin_folder() + "talvex2-unpack", folders);
    EXPECT_EQ(single.exit_code, 0) << single.errors;
    EXPECT_EQ(sandbox.stop(), 0) << watcher.errors();
}

TEST(WatchCli, InputFolderThatDisappearsIsWaitedForAndWatchedAgain) {
    WatchSandbox sandbox;
    auto& watcher = sandbox.start();
    fs::remove_all(sandbox.configuration.from_path);
    ASSERT_TRUE(eventually([&] { return watcher.errors().find("пропала") != std::string::npos; }))
        << watcher.errors();
    sandbox.write_package("sub/p.zreg", {well_description("A", "P"), realtime_entry("x.realtim", {1})});
    ASSERT_TRUE(eventually([&] { return sandbox.recorded(sandbox.input("sub/p.zreg")); }))
        << watcher.errors();
    EXPECT_NE(watcher.errors().find("появилась"), std::string::npos) << watcher.errors();
    EXPECT_EQ(sandbox.stop(), 0);
}

// While the watcher cannot read its events (stopped here), more than the kernel queues make it drop
// them all and say so; the watcher then looks through the whole folder once.
TEST(WatchCli, EventQueueOverflowFallsBackToOneFullScan) {
    WatchSandbox sandbox;
    auto& watcher = sandbox.start();
    watcher.signal(SIGSTOP);
    const int queued_events = std::stoi(read_file("/proc/sys/fs/inotify/max_queued_events"));
    for (int i = 0; i < queued_events / 2 + 100; ++i) // each file makes two events: created, closed
        write_file(sandbox.input("noise" + std::to_string(i)), "");
    sandbox.write_package("p.zreg", {well_description("A", "P"), realtime_entry("x.realtim", {1})});
    watcher.signal(SIGCONT);

    ASSERT_TRUE(eventually([&] { return sandbox.recorded(sandbox.input("p.zreg")); })) << watcher.errors();
    EXPECT_NE(watcher.errors().find("слишком много событий"), std::string::npos) << watcher.errors();
    EXPECT_EQ(sandbox.stop(), 0);
}

} // namespace
