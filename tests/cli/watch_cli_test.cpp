// talvex2-unpack --watch as an office server runs it: a real process, real files arriving in the
// input folder, short settle times.

#include "pipeline/run_lock.h"
#include "pipeline/work_folder.h"
#include "tests/cli/background_program.h"
#include "tests/pipeline/job_fixture.h"
#include "tests/support/archive_writers.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/killed_writer.h"
#include "tests/support/own_mounts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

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
    // extra: more options.
    BackgroundProgram& start(const std::string& settle = "0.3", std::string program = "",
                             const std::vector<std::string>& extra = {}) {
        if (program.empty())
            program = bin_folder() + "talvex2-unpack";
        std::vector<std::string> arguments{"--watch",
                                           "--settle",
                                           settle,
                                           "--from",
                                           configuration.from_path,
                                           "--to",
                                           configuration.to_path,
                                           "--registry",
                                           registry_file(),
                                           "--work",
                                           work_folder()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        watcher = std::make_unique<BackgroundProgram>(program, arguments, root / "watch");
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

    // talvex2-unpack --status on the watcher's work folder.
    ProgramRun status(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> arguments{"--status", "--work", work_folder()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return run_program_in(root.path(), bin_folder() + "talvex2-unpack", arguments);
    }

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
// A watcher killed while it wrote its status left the status's temporary file: the next watcher
// removes it, and leaves a copy the user made under a name like it.
TEST(WatchCli, StatusTemporaryOfAKilledWatcherIsRemoved) {
    WatchSandbox sandbox;
    const auto stale = leave_killed_temporary(sandbox.work_folder() + ".status", "status");
    const auto users = sandbox.root / ".work.status.20250101";
    write_file(users, "the user's");
    sandbox.start();
    EXPECT_EQ(sandbox.stop(), 0);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(read_file(users), "the user's");
}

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

// Every folder is treated as a share that raises no events (TALVEX2_FORCE_POLLING): packages are
// found by the rescans alone, and only once they have stayed unchanged for the settle time.
TEST(WatchCli, PolledFolderFindsPackagesWithoutEventsThroughTheSettleRule) {
    WatchSandbox sandbox;
    setenv("TALVEX2_FORCE_POLLING", "1", 1);
    auto& watcher = sandbox.start("0.8", "", {"--poll", "1"});
    unsetenv("TALVEX2_FORCE_POLLING");
    const auto polled =
        "папка " + sandbox.configuration.from_path +
        " просматривается каждые 1 с: опрос всех папок задан переменной TALVEX2_FORCE_POLLING";
    EXPECT_TRUE(eventually([&] { return watcher.errors().find(polled) != std::string::npos; }))
        << watcher.errors();

    // Written in two pieces with a pause shorter than the settle time.
    const auto bytes = package_bytes(sandbox.scratch, "A", "pieces", time_span(1, 400));
    write_file(sandbox.input("pieces.zreg"), bytes.substr(0, bytes.size() / 2));
    std::this_thread::sleep_for(600ms);
    std::ofstream(sandbox.input("pieces.zreg"), std::ios::binary | std::ios::app)
        << bytes.substr(bytes.size() / 2);
    sandbox.write_package("new/deep/p.zreg",
                          {well_description("A", "deep"), realtime_entry("x.realtim", {1})});
    test_support::write_rzip_package(sandbox.scratch / "linked.zreg",
                                     {well_description("A", "linked"), realtime_entry("x.realtim", {2})});
    fs::create_hard_link(sandbox.scratch / "linked.zreg", sandbox.input("linked.zreg"));

    ASSERT_TRUE(eventually([&] {
        return sandbox.recorded(sandbox.input("pieces.zreg")) &&
               sandbox.recorded(sandbox.input("new/deep/p.zreg")) &&
               sandbox.recorded(sandbox.input("linked.zreg"));
    })) << watcher.errors();
    EXPECT_EQ(sandbox.stop(), 0);
    const auto errors = watcher.errors();
    EXPECT_EQ(occurrences(errors, processing_line(sandbox.input("pieces.zreg"))), 1) << errors;
    EXPECT_EQ(occurrences(errors, "ОШИБКА"), 0) << errors;
    EXPECT_EQ(record_times(sandbox.data("A/pieces/x.realtim")), time_span(1, 400));
    EXPECT_EQ(record_times(sandbox.data("A/deep/x.realtim")), std::vector<std::uint32_t>{1});
    EXPECT_EQ(record_times(sandbox.data("A/linked/x.realtim")), std::vector<std::uint32_t>{2});
}

// An input folder whose file system does not answer (a FUSE share whose process died is "not
// connected"; a loop of symbolic links stands in for it) is told, named in the status, and --status
// exits 8.
TEST(WatchCli, InputFolderThatCannotBeReadIsNamedInTheStatusWithExit8) {
    WatchSandbox sandbox;
    fs::create_directory_symlink(sandbox.root / "loop_b", sandbox.root / "loop_a");
    fs::create_directory_symlink(sandbox.root / "loop_a", sandbox.root / "loop_b");
    sandbox.configuration.from_path = sandbox.root / "loop_a/";
    auto& watcher = sandbox.start();
    const auto told = "папка " + sandbox.configuration.from_path + " не читается: " + std::strerror(ELOOP);
    EXPECT_TRUE(eventually([&] { return watcher.errors().find(told) != std::string::npos; }))
        << watcher.errors();
    EXPECT_TRUE(eventually([&] { return sandbox.status().exit_code == 8; })) << sandbox.status().output;
    const auto json = sandbox.status({"--json"});
    EXPECT_NE(
        json.output.find("\"failing_folders\": [{\"folder\": \"" + sandbox.configuration.from_path + "\""),
        std::string::npos)
        << json.output;
    EXPECT_EQ(sandbox.stop(), 0);
}

// A package made as a hard link raises only a creation event, which a file being written raises too.
TEST(WatchCli, PackageLinkedIntoTheFolderIsUnpacked) {
    WatchSandbox sandbox;
    auto& watcher = sandbox.start();
    test_support::write_rzip_package(sandbox.scratch / "p.zreg",
                                     {well_description("A", "P"), realtime_entry("x.realtim", {1})});
    fs::create_directories(sandbox.input("sub"));
    std::this_thread::sleep_for(200ms); // the new sub-folder is watched
    fs::create_hard_link(sandbox.scratch / "p.zreg", sandbox.input("sub/p.zreg"));
    EXPECT_TRUE(eventually([&] { return sandbox.recorded(sandbox.input("sub/p.zreg")); }, 10s))
        << watcher.errors();
    EXPECT_EQ(sandbox.stop(), 0);
    EXPECT_EQ(record_times(sandbox.data("A/P/x.realtim")), std::vector<std::uint32_t>{1});
}

// The disk is full (the watcher's file size limit) while one package is unpacked: it is tried again,
// each try told once, until space returns, without a restart. A damaged package beside it is told
// once and left alone until it changes. --status shows both while they wait, and the all-clear after.
TEST(WatchCli, FailedPackagesAreTriedAgainUntilTheyGoInAndADamagedOneOnceItChanges) {
    WatchSandbox sandbox;
    constexpr rlim_t k_limit = 64 * 1024;
    const auto times = time_span(1, 6000);
    ASSERT_GT(realtime_file(times).size(), k_limit);
    BackgroundProgram* started = nullptr;
    {
        const FileSizeLimit full_disk(k_limit); // inherited by the watcher
        started = &sandbox.start("0.2", "", {"--retry", "0.3"});
    }
    auto& watcher = *started;
    sandbox.write_package("full.zreg", {well_description("A", "full"), realtime_entry("x.realtim", times)});
    auto damaged = realtime_entry("x.realtim", {1});
    damaged.packed = std::string("this is not zlib data");
    sandbox.write_package("bad.zreg", {well_description("A", "bad"), damaged});
    const auto full = sandbox.input("full.zreg");
    const auto bad = sandbox.input("bad.zreg");

    ASSERT_TRUE(eventually([&] {
        return watcher.errors().find("пакет " + full + " не распакован (неудачных попыток подряд: 3)") !=
               std::string::npos;
    })) << watcher.errors();
    auto status = sandbox.status();
    EXPECT_EQ(status.exit_code, 1) << status.errors;
    EXPECT_NE(status.output.find(": идёт (процесс "), std::string::npos) << status.output;
    EXPECT_NE(status.output.find("Пакеты с ошибками: 2\n  " + bad), std::string::npos) << status.output;
    EXPECT_NE(status.output.find("пакет повреждён; он будет распакован снова, когда изменится"),
              std::string::npos);
    EXPECT_NE(status.output.find(full + "\n    ошибка: "), std::string::npos) << status.output;
    const auto json = sandbox.status({"--json"});
    EXPECT_EQ(json.exit_code, 1);
    EXPECT_NE(json.output.find("{\"package\": \"" + bad + "\", \"reason\": "), std::string::npos)
        << json.output;
    EXPECT_NE(json.output.find("\"final\": true, \"failures\": 1, \"next_try\": null}"), std::string::npos)
        << json.output;
    EXPECT_NE(json.output.find("\"final\": false, \"failures\": "), std::string::npos) << json.output;

    rlimit room{};
    prlimit(watcher.id(), RLIMIT_FSIZE, nullptr, &room);
    room.rlim_cur = room.rlim_max;
    ASSERT_EQ(prlimit(watcher.id(), RLIMIT_FSIZE, &room, nullptr), 0);
    ASSERT_TRUE(eventually([&] { return sandbox.recorded(full); })) << watcher.errors();
    EXPECT_EQ(record_times(sandbox.data("A/full/x.realtim")), times);
    std::this_thread::sleep_for(300ms); // the status is written after the registry

    status = sandbox.status();
    EXPECT_EQ(status.exit_code, 1); // the damaged package still waits
    EXPECT_EQ(status.output.find(full), std::string::npos) << status.output;
    EXPECT_NE(status.output.find("Пакеты с ошибками: 1\n  " + bad), std::string::npos) << status.output;

    sandbox.write_package("bad.zreg", {well_description("A", "bad"), realtime_entry("x.realtim", {1, 2})});
    ASSERT_TRUE(eventually([&] { return sandbox.recorded(bad); })) << watcher.errors();
    std::this_thread::sleep_for(300ms);
    status = sandbox.status();
    EXPECT_EQ(status.exit_code, 0) << status.output;
    EXPECT_NE(status.output.find("Пакетов с ошибками нет"), std::string::npos) << status.output;

    EXPECT_EQ(sandbox.stop(), 0);
    EXPECT_EQ(sandbox.status().exit_code, 3); // the watcher no longer runs
    const auto errors = watcher.errors();
    const int tries = occurrences(errors, processing_line(full));
    EXPECT_GE(tries, 4) << errors;
    EXPECT_EQ(occurrences(errors, "повторная попытка распаковать пакет " + full + " "), tries - 1) << errors;
    EXPECT_EQ(occurrences(errors, processing_line(bad)), 2) << errors; // damaged, then mended
    EXPECT_EQ(occurrences(errors, "пакет " + bad + " повреждён"), 1) << errors;
    EXPECT_EQ(record_times(sandbox.data("A/bad/x.realtim")), (std::vector<std::uint32_t>{1, 2}));
}

// A merge into a damaged well file is named in the status, with its kept original, until that copy
// is removed, also by the next watcher; a failed package is listed only while it still fails, not
// once another program has taken it. Exit codes add up: 1 for failing packages, 4 for damaged wells.
TEST(WatchCli, StatusNamesDamagedWellsAndOnlyThePackagesStillFailing) {
    WatchSandbox sandbox;
    std::string damaged = realtime_file(time_span(1, 100));
    damaged.replace(damaged.size() / 2, 300, std::string(300, '\x77'));
    const auto well_path = sandbox.data("A/W/x.realtim");
    write_file(well_path, damaged);
    auto* watcher = &sandbox.start("0.2", "", {"--retry", "3600"});
    sandbox.write_package("later.zreg",
                          {well_description("A", "W"), realtime_entry("x.realtim", {500, 501})});
    ASSERT_TRUE(eventually([&] { return sandbox.recorded(sandbox.input("later.zreg")); }))
        << watcher->errors();
    std::this_thread::sleep_for(300ms); // the status is written after the registry
    const auto status = sandbox.status();
    EXPECT_EQ(status.exit_code, 4) << status.output;
    EXPECT_NE(status.output.find("Повреждённые файлы скважин: 1"), std::string::npos) << status.output;
    const auto json = sandbox.status({"--json"});
    EXPECT_EQ(json.exit_code, 4);
    const std::string field = "\"damaged_well_files\": [{\"well_file\": \"" + well_path +
                              "\", \"kept_original\": \"" + well_path + ".damaged-";
    const auto at = json.output.find(field);
    ASSERT_NE(at, std::string::npos) << json.output;
    const auto kept_at = json.output.find(well_path + ".damaged-", at);
    const auto kept = json.output.substr(kept_at, json.output.find('"', kept_at) - kept_at);
    EXPECT_TRUE(fs::exists(kept)) << kept;

    // The run of p.zreg fails (a file stands in the work folder's place) and is tried again only in an
    // hour; meanwhile a single run takes it.
    fs::remove_all(sandbox.work_folder());
    write_file(sandbox.work_folder(), "in the work folder's place");
    sandbox.write_package("p.zreg", {well_description("A", "P"), realtime_entry("x.realtim", {1})});
    const auto package = sandbox.input("p.zreg");
    ASSERT_TRUE(eventually([&] {
        return watcher->errors().find("пакет " + package + " не распакован") != std::string::npos;
    })) << watcher->errors();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(sandbox.status().exit_code, 5) << sandbox.status().output;
    fs::remove(sandbox.work_folder());
    const auto single =
        run_program_in(sandbox.root.path(), bin_folder() + "talvex2-unpack",
                       {"--from", sandbox.configuration.from_path, "--to", sandbox.configuration.to_path,
                        "--registry", sandbox.registry_file(), "--work", sandbox.work_folder()});
    EXPECT_EQ(single.exit_code, 0) << single.errors;
    EXPECT_EQ(sandbox.status().exit_code, 4) << sandbox.status().output;
    EXPECT_EQ(sandbox.status().output.find(package), std::string::npos);

    EXPECT_EQ(sandbox.stop(), 0);
    watcher = &sandbox.start("0.2", "", {"--retry", "3600"});
    EXPECT_EQ(sandbox.status().exit_code, 4) << sandbox.status().output;
    fs::remove(kept);
    const auto cleared = sandbox.status({"--json"});
    EXPECT_EQ(cleared.exit_code, 0) << cleared.output;
    EXPECT_NE(cleared.output.find("\"damaged_well_files\": []"), std::string::npos) << cleared.output;
    EXPECT_EQ(sandbox.stop(), 0);
}

// A run that cannot use its work folder (a file put in its place) takes no package and names none
// as failed: its packages are tried again all the same, and go in once the folder can be made.
TEST(WatchCli, PackagesOfARunThatCouldNotWorkAreTriedAgain) {
    WatchSandbox sandbox;
    auto& watcher = sandbox.start("0.2", "", {"--retry", "0.3"});
    fs::remove_all(sandbox.work_folder());
    write_file(sandbox.work_folder(), "in the work folder's place");
    sandbox.write_package("p.zreg", {well_description("A", "P"), realtime_entry("x.realtim", {1})});
    const auto package = sandbox.input("p.zreg");
    ASSERT_TRUE(eventually([&] {
        return watcher.errors().find("пакет " + package + " не распакован (неудачных попыток подряд: 2)") !=
               std::string::npos;
    })) << watcher.errors();
    EXPECT_FALSE(sandbox.recorded(package));
    fs::remove(sandbox.work_folder());
    ASSERT_TRUE(eventually([&] { return sandbox.recorded(package); })) << watcher.errors();
    EXPECT_EQ(sandbox.stop(), 0);
    EXPECT_EQ(record_times(sandbox.data("A/P/x.realtim")), std::vector<std::uint32_t>{1});
}

TEST(WatchCli, PollIntervalComesFromTheSettingsFileAndABadOneIsRefused) {
    WatchSandbox sandbox;
    const auto program_folder = sandbox.root.make_folder("program");
    fs::copy_file(bin_folder() + "talvex2-unpack", program_folder + "talvex2-unpack");
    write_file(program_folder + "talvex2.ini", "[options]\npoll_interval_s=7\n");
    setenv("TALVEX2_FORCE_POLLING", "1", 1);
    auto& watcher = sandbox.start("0.3", program_folder + "talvex2-unpack");
    unsetenv("TALVEX2_FORCE_POLLING");
    EXPECT_TRUE(eventually([&] {
        return watcher.errors().find("просматривается каждые 7 с") != std::string::npos;
    })) << watcher.errors();
    EXPECT_EQ(sandbox.stop(), 0);

    write_file(program_folder + "talvex2.ini", "[options]\npoll_interval_s=1e10\n");
    const auto refused = run_program_in(sandbox.root.path(), program_folder + "talvex2-unpack",
                                        {"--watch", "--from", sandbox.configuration.from_path, "--to",
                                         sandbox.configuration.to_path, "--work", sandbox.work_folder()});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.errors.find(program_folder + "talvex2.ini: poll_interval_s: "), std::string::npos)
        << refused.errors;
}

// A share unmounted and mounted again, the input folder being its mount point or inside it. The
// share comes back with a package already on it (a bind mount of a prepared folder), which raises
// no event: the full scan after the remount finds it; the events of the new mount are taken too.
TEST(WatchCli, InputShareMountedAgainIsWatchedAgainAndLookedThroughWhole) {
    if (!own_mounts())
        GTEST_SKIP() << "mounting needs the superuser and a mount namespace of its own";
    for (const std::string inside : {"", "in/"}) {
        SCOPED_TRACE("input folder: share/" + inside);
        WatchSandbox sandbox;
        const auto share = sandbox.root.make_folder("share");
        if (mount("talvex-test", share.c_str(), "tmpfs", 0, "size=16m") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        struct Unmount {
            std::string point;
            ~Unmount() { umount2(point.c_str(), MNT_DETACH); }
        } unmount_at_end{share};
        sandbox.configuration.from_path = share + inside;
        fs::create_directories(sandbox.configuration.from_path);
        auto& watcher = sandbox.start();
        sandbox.write_package("before.zreg",
                              {well_description("A", "before"), realtime_entry("x.realtim", {1})});
        ASSERT_TRUE(eventually([&] { return sandbox.recorded(sandbox.input("before.zreg")); }))
            << watcher.errors();

        // The watcher hears of it from the folder's events or from the mount table, whichever first.
        ASSERT_EQ(umount2(share.c_str(), 0), 0) << std::strerror(errno);
        ASSERT_TRUE(eventually([&] {
            const auto errors = watcher.errors();
            return errors.find("пропала") != std::string::npos ||
                   errors.find("сменилась") != std::string::npos;
        })) << watcher.errors();
        const auto prepared = sandbox.scratch.make_folder("prepared");
        fs::create_directories(prepared + inside);
        test_support::write_rzip_package(
            prepared + inside + "waiting.zreg",
            {well_description("A", "waiting"), realtime_entry("x.realtim", {2})});
        ASSERT_EQ(mount(prepared.c_str(), share.c_str(), nullptr, MS_BIND, nullptr), 0)
            << std::strerror(errno);
        ASSERT_TRUE(eventually([&] { return sandbox.recorded(sandbox.input("waiting.zreg")); }))
            << watcher.errors();
        sandbox.write_package("after.zreg",
                              {well_description("A", "after"), realtime_entry("x.realtim", {3})});
        ASSERT_TRUE(eventually([&] { return sandbox.recorded(sandbox.input("after.zreg")); }))
            << watcher.errors();
        EXPECT_EQ(sandbox.stop(), 0);
        EXPECT_EQ(record_times(sandbox.data("A/waiting/x.realtim")), std::vector<std::uint32_t>{2});
        EXPECT_EQ(record_times(sandbox.data("A/after/x.realtim")), std::vector<std::uint32_t>{3});
        EXPECT_EQ(occurrences(watcher.errors(), processing_line(sandbox.input("before.zreg"))), 1)
            << watcher.errors();
    }
}

// A share mounted on a sub-folder, with a package already on it, is looked through; a mount outside
// the input folder (a container started, a USB disk) costs no run.
TEST(WatchCli, ShareMountedBelowTheInputFolderIsLookedThroughAndMountsElsewhereCostNoRun) {
    if (!own_mounts())
        GTEST_SKIP() << "mounting needs the superuser and a mount namespace of its own";
    WatchSandbox sandbox;
    const auto station = sandbox.root.make_folder("input/station");
    const auto elsewhere = sandbox.root.make_folder("elsewhere");
    const auto prepared = sandbox.scratch.make_folder("prepared");
    test_support::write_rzip_package(prepared + "p.zreg",
                                     {well_description("A", "P"), realtime_entry("x.realtim", {1})});
    struct Unmount {
        std::vector<std::string> points;
        ~Unmount() {
            for (const auto& point : points)
                umount2(point.c_str(), MNT_DETACH);
        }
    } unmount_at_end{{station, elsewhere}};
    sandbox.write_package("q.zreg", {well_description("A", "Q"), realtime_entry("x.realtim", {1})});
    auto& watcher = sandbox.start();
    ASSERT_TRUE(eventually([&] { return sandbox.runs() == 1; })) << watcher.errors();

    ASSERT_EQ(mount("talvex-test", elsewhere.c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
    std::this_thread::sleep_for(800ms); // past the settle time of anything noticed
    EXPECT_EQ(sandbox.runs(), 1) << watcher.output();

    ASSERT_EQ(mount(prepared.c_str(), station.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    ASSERT_TRUE(eventually([&] { return sandbox.recorded(sandbox.input("station/p.zreg")); }))
        << watcher.errors();
    EXPECT_EQ(sandbox.stop(), 0);
    EXPECT_EQ(sandbox.runs(), 2) << watcher.output();
    EXPECT_EQ(occurrences(watcher.errors(), processing_line(sandbox.input("q.zreg"))), 1) << watcher.errors();
    EXPECT_EQ(record_times(sandbox.data("A/P/x.realtim")), std::vector<std::uint32_t>{1});
}

} // namespace
