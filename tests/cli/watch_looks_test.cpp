// The watcher in this process, with its look through folders replaced: a share that hangs or has
// died is stood in for by a look that blocks or fails, so that no mount is needed.

#include "cli/folder_looks.h"
#include "cli/watch_mode.h"
#include "cli/watch_status.h"
#include "tests/cli/background_program.h"
#include "tests/pipeline/job_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A look that blocks while held, as a look through a share whose server has gone does.
struct Hold {
    std::mutex lock;
    std::condition_variable released;
    bool held = true;
    int looks = 0;   // begun
    int blocked = 0; // waiting now

    void wait() {
        std::unique_lock hold(lock);
        ++looks;
        ++blocked;
        released.wait(hold, [&] { return !held; });
        --blocked;
    }
    void set(bool hold_looks) {
        {
            const std::lock_guard hold(lock);
            held = hold_looks;
        }
        released.notify_all();
    }
    template <class T> T read(T Hold::*field) {
        const std::lock_guard hold(lock);
        return this->*field;
    }
};

// Lets the looks go at the end of a test that failed while they were held.
struct Release {
    std::shared_ptr<Hold> hold;
    ~Release() { hold->set(false); }
};

struct InProcessWatcher {
    explicit InProcessWatcher(JobSandbox& sandbox) {
        setup.configuration = sandbox.configuration;
        setup.registry_file = sandbox.root / "registry.bin";
        setup.work_folder = sandbox.work_folder();
        setup.status_file = sandbox.work_folder() + ".status";
        setup.settle = 200ms;
        setup.poll_interval = std::chrono::seconds(1);
        setup.first_retry = std::chrono::seconds(60);
    }
    void start() {
        ended = std::async(std::launch::async, [this] { return watch_input_folder(setup); });
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(setup.status_file); }));
    }
    // A watcher a failed test left running is stopped.
    ~InProcessWatcher() {
        if (ended.valid())
            stop();
    }
    WatchStatus status() const { return read_watch_status(setup.status_file); }
    // Asks it to stop as the service manager does; its exit code, or -1 when it has not ended within
    // a few seconds.
    int stop() {
        kill(getpid(), SIGTERM);
        return ended.wait_for(5s) == std::future_status::ready ? ended.get() : -1;
    }
    bool recorded(const std::string& package) const {
        FilesDataStorage registry;
        registry.load(setup.registry_file);
        FileData ignored;
        return registry.find(package, ignored);
    }

    WatchSetup setup;
    std::future<int> ended;
};

TEST(FolderLooks, OneLookAtATimePerFolderAndEachOverdueOneToldOnce) {
    FolderLooks looks(100ms);
    auto hold = std::make_shared<Hold>();
    const auto start = FolderLooks::Clock::now();
    int found = 0;
    EXPECT_TRUE(looks.start(
        "/share/",
        [hold, &found] {
            hold->wait();
            return [&found] { ++found; };
        },
        start));
    EXPECT_FALSE(looks.start(
        "/share/", [] { return FolderLooks::Found(); }, start));
    EXPECT_TRUE(looks.start(
        "/local/", [&found] { return [&found] { found += 10; }; }, start));
    EXPECT_EQ(looks.next_limit(), start + 100ms);
    EXPECT_TRUE(looks.overdue(start + 99ms).empty());
    ASSERT_TRUE(eventually([&] {
        looks.take_found();
        return found == 10;
    }));
    EXPECT_FALSE(looks.running("/local/"));
    EXPECT_TRUE(looks.running("/share/"));
    EXPECT_EQ(looks.overdue(start + 100ms), std::vector<std::string>{"/share/"});
    EXPECT_TRUE(looks.overdue(start + 1h).empty());
    EXPECT_EQ(looks.next_limit(), std::nullopt);
    hold->set(false);
    ASSERT_TRUE(eventually([&] {
        looks.take_found();
        return found == 11;
    }));
    EXPECT_FALSE(looks.running("/share/"));
}

// A look that does not answer within its time limit is told in the status, the folder is looked at
// again once it answers, and a stop is heard while a look hangs.
TEST(WatchLooks, HungShareIsToldLookedAtAgainAndNeverHoldsTheWatcher) {
    JobSandbox sandbox;
    InProcessWatcher watcher(sandbox);
    auto hold = std::make_shared<Hold>();
    watcher.setup.poll_every_folder = true;
    watcher.setup.look_time_limit = 300ms;
    watcher.setup.look_through = [hold](PackageScan& scan, const std::string& folder) {
        hold->wait();
        return look_through_folder(scan, folder);
    };
    watcher.start();
    const auto failing = [&] { return watcher.status().failing; };
    ASSERT_TRUE(eventually([&] { return !failing().empty(); }, 10s));
    EXPECT_EQ(failing()[0].folder, sandbox.configuration.from_path);
    EXPECT_EQ(failing()[0].reason, "не отвечает дольше 0.3 с");
    EXPECT_NE(status_json(watcher.status(), true).find("\"failing_folders\": [{\"folder\": "),
              std::string::npos);

    // It answers again: told as fine, and looked at on the timer again.
    sandbox.write_package("p.zreg", {well_description("A", "P"), realtime_entry("x.realtim", {1})});
    hold->set(false);
    EXPECT_TRUE(eventually([&] { return failing().empty(); }, 10s));
    EXPECT_TRUE(eventually([&] { return watcher.recorded(sandbox.input("p.zreg")); }, 10s));
    EXPECT_TRUE(eventually([&] { return hold->read(&Hold::looks) >= 3; }, 10s));

    hold->set(true);
    ASSERT_TRUE(eventually([&] { return hold->read(&Hold::blocked) == 1; }, 10s));
    EXPECT_EQ(watcher.stop(), 0);
    hold->set(false); // the look left behind ends
    ASSERT_TRUE(eventually([&] { return hold->read(&Hold::blocked) == 0; }));
}

// A share that stops answering while its packages settle: the look at a package hangs as the look
// through its folder would. The share is told in the status, its packages are taken once it answers,
// and a stop is heard while a look at a package hangs.
TEST(WatchLooks, PackageOnAHungShareIsToldAndNeverHoldsTheWatcher) {
    JobSandbox sandbox;
    InProcessWatcher watcher(sandbox);
    auto hold = std::make_shared<Hold>();
    hold->set(false);
    watcher.setup.poll_every_folder = true;
    watcher.setup.look_time_limit = 300ms;
    watcher.setup.look_at_package = [hold](const std::string& path) {
        hold->wait();
        return look_at_package_on_disk(path);
    };
    const Release release{hold};
    watcher.start();
    hold->set(true);
    sandbox.write_package("p.zreg", {well_description("A", "P"), realtime_entry("x.realtim", {1})});
    ASSERT_TRUE(eventually([&] { return hold->read(&Hold::blocked) == 1; }, 10s));
    const auto failing = [&] { return watcher.status().failing; };
    ASSERT_TRUE(eventually([&] { return !failing().empty(); }, 10s));
    EXPECT_EQ(failing()[0].folder, sandbox.configuration.from_path);
    EXPECT_EQ(failing()[0].reason, "не отвечает дольше 0.3 с");

    hold->set(false);
    EXPECT_TRUE(eventually([&] { return failing().empty(); }, 10s));
    EXPECT_TRUE(eventually([&] { return watcher.recorded(sandbox.input("p.zreg")); }, 10s));

    hold->set(true);
    sandbox.write_package("q.zreg", {well_description("A", "Q"), realtime_entry("x.realtim", {2})});
    ASSERT_TRUE(eventually([&] { return hold->read(&Hold::blocked) == 1; }, 10s));
    EXPECT_EQ(watcher.stop(), 0);
}

// A share whose file system process died answers every look at once with "not connected".
TEST(WatchLooks, ShareThatIsNotConnectedIsNamedInTheStatus) {
    JobSandbox sandbox;
    InProcessWatcher watcher(sandbox);
    watcher.setup.poll_every_folder = true;
    watcher.setup.look_through = [](PackageScan&, const std::string&) { return FolderLook{{}, ENOTCONN}; };
    watcher.start();
    ASSERT_TRUE(eventually([&] { return !watcher.status().failing.empty(); }, 10s));
    const auto failing = watcher.status().failing;
    EXPECT_EQ(failing[0].folder, sandbox.configuration.from_path);
    EXPECT_EQ(failing[0].reason, std::string("не читается: ") + std::strerror(ENOTCONN));
    EXPECT_NE(status_text(watcher.status(), true)
                  .find("Папки, которые не удаётся просмотреть:\n  " + sandbox.configuration.from_path +
                        ": не читается: "),
              std::string::npos);
    EXPECT_EQ(watcher.stop(), 0);
}

// Packages whose arrival raises no event that tells they are complete: linked in and their first name
// removed at once, or made without a name and then linked in. The safety look finds them.
TEST(WatchLooks, PackagesLinkedInWithoutACompleteEventAreTakenByTheSafetyLook) {
    JobSandbox sandbox;
    TempFolder scratch;
    InProcessWatcher watcher(sandbox);
    watcher.setup.safety_look_interval = 500ms;
    watcher.start();
    test_support::write_rzip_package(scratch / "p.zreg",
                                     {well_description("A", "linked"), realtime_entry("x.realtim", {1})});
    std::filesystem::create_hard_link(scratch / "p.zreg", sandbox.input("p.zreg"));
    std::filesystem::remove(scratch / "p.zreg");

    test_support::write_rzip_package(scratch / "q.zreg",
                                     {well_description("A", "unnamed"), realtime_entry("x.realtim", {2})});
    const auto bytes = read_file(scratch / "q.zreg");
    const int unnamed = ::open(sandbox.configuration.from_path.c_str(), O_TMPFILE | O_WRONLY, 0644);
    if (unnamed >= 0) {
        ASSERT_EQ(::write(unnamed, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        const auto descriptor_path = "/proc/self/fd/" + std::to_string(unnamed);
        ASSERT_EQ(linkat(AT_FDCWD, descriptor_path.c_str(), AT_FDCWD, sandbox.input("q.zreg").c_str(),
                         AT_SYMLINK_FOLLOW),
                  0)
            << std::strerror(errno);
        ::close(unnamed);
    }
    EXPECT_TRUE(eventually([&] { return watcher.recorded(sandbox.input("p.zreg")); }, 10s));
    if (unnamed >= 0) {
        EXPECT_TRUE(eventually([&] { return watcher.recorded(sandbox.input("q.zreg")); }, 10s));
    }
    EXPECT_EQ(watcher.stop(), 0);
    EXPECT_EQ(record_times(sandbox.data("A/linked/x.realtim")), std::vector<std::uint32_t>{1});
}

} // namespace
