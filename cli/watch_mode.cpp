#include "cli/watch_mode.h"

#include "cli/folder_watch.h"
#include "cli/settling_packages.h"
#include "cli/watch_run.h"
#include "pipeline/run_lock.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// While a desktop run or a scheduled talvex2-unpack holds the work folder, the ready packages wait
// and the run is tried again this often.
constexpr auto k_busy_retry = std::chrono::seconds(1);

std::atomic<bool> stop_requested = false;
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void request_stop(int) {
    stop_requested = true;
}

void say(const std::string& text) {
    std::fprintf(stderr, "talvex2-unpack: %s\n", text.c_str());
    std::fflush(stderr);
}

std::optional<PackageState> look_at(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return PackageState{info.st_size, info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec};
}

// SIGTERM and SIGINT only set the stop request. The watcher's own thread blocks them except while it
// waits for events, so that a request can never slip in between a look at it and the wait; the
// thread of a run takes them at any time (the request then wakes the watcher when the run ends).
class StopSignals {
public:
    StopSignals() {
        struct sigaction action {};
        action.sa_handler = request_stop;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGTERM);
        sigaddset(&stops, SIGINT);
        pthread_sigmask(SIG_BLOCK, &stops, &open_mask);
        sigdelset(&open_mask, SIGTERM);
        sigdelset(&open_mask, SIGINT);
    }
    // The mask to wait with: stop signals delivered.
    const sigset_t* waiting_mask() const { return &open_mask; }

private:
    sigset_t open_mask{};
};

class Watcher {
public:
    explicit Watcher(const WatchSetup& setup)
        : setup(setup), folder(setup.configuration.from_path), settling(setup.settle, look_at) {}

    int run() {
        say("слежу за папкой " + setup.configuration.from_path);
        take(folder.start());
        for (;;) {
            const auto now = Clock::now();
            settling.check(now);
            if (stop_requested && !unpacking.running())
                break;
            if (!stop_requested && !unpacking.running() && settling.has_ready() && now >= retry_at)
                unpack_ready();
            wait_for_news();
        }
        say("слежение остановлено");
        return 0;
    }

private:
    void take(const FolderWatch::News& news) {
        for (const auto& message : news.messages)
            say(message);
        const auto now = Clock::now();
        for (const auto& package : news.packages)
            settling.noticed(package, now);
    }

    // One run for every ready package, under the run lock; the registry still decides what is new.
    // While another program holds the lock, the packages wait and the lock is tried again.
    void unpack_ready() {
        std::unique_ptr<RunLock> lock;
        try {
            lock = std::make_unique<RunLock>(setup.work_folder, std::chrono::milliseconds(0));
        } catch (const RunLockBusy& busy) {
            if (!busy_told)
                say(std::string(busy.what()) + "; пакеты будут распакованы, когда она закончит");
            busy_told = true;
            retry_at = Clock::now() + k_busy_retry;
            return;
        } catch (const std::runtime_error& error) {
            say(error.what());
            retry_at = Clock::now() + k_busy_retry;
            return;
        }
        busy_told = false;
        unpacking.start(setup, std::move(lock), settling.take_ready(), &stop_requested);
    }

    // Waits for events, for the run to end, for the next package to settle or for the next try
    // of the run lock, whichever comes first; with none of them due, without a time limit.
    void wait_for_news() {
        std::optional<Clock::time_point> wake = settling.next_check();
        if (settling.has_ready() && !unpacking.running() && (!wake || retry_at < *wake))
            wake = retry_at;
        timespec timeout{};
        if (wake) {
            const auto left = std::max(Clock::duration::zero(), *wake - Clock::now());
            const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout = {static_cast<time_t>(nanoseconds / 1'000'000'000),
                       static_cast<long>(nanoseconds % 1'000'000'000)};
        }
        pollfd events[] = {{folder.descriptor(), POLLIN, 0}, {unpacking.descriptor(), POLLIN, 0}};
        if (ppoll(events, 2, wake ? &timeout : nullptr, signals.waiting_mask()) <= 0)
            return;
        if (events[0].revents)
            take(folder.read());
        if (events[1].revents)
            unpacking.finished();
    }

    const WatchSetup& setup;
    StopSignals signals;
    FolderWatch folder;
    SettlingPackages settling;
    WatchRun unpacking;
    Clock::time_point retry_at{};
    bool busy_told = false;
};

} // namespace

int watch_input_folder(const WatchSetup& setup) {
    // A second watcher on the same work folder would only take turns with the first: it is turned
    // away. Desktop and single runs take the run lock between the watcher's runs.
    std::optional<RunLock> watching;
    try {
        watching.emplace(setup.work_folder + ".watch", std::chrono::milliseconds(0));
    } catch (const RunLockBusy&) {
        say("за рабочей папкой " + setup.work_folder +
            " уже следит другая программа (talvex2-unpack --watch, файл блокировки " + setup.work_folder +
            ".watch.lock)");
        return 3;
    } catch (const std::runtime_error& error) {
        say(error.what());
        return 2;
    }
    try {
        return Watcher(setup).run();
    } catch (const std::runtime_error& error) {
        say(error.what());
        return 2;
    }
}
