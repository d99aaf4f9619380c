#include "cli/watch_mode.h"

#include "cli/folder_watch.h"
#include "cli/package_scan.h"
#include "cli/retry_schedule.h"
#include "cli/settling_packages.h"
#include "cli/polled_folders.h"
#include "cli/watch_run.h"
#include "cli/watch_status.h"
#include "library/durable_file.h"
#include "pipeline/run_lock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// While a desktop run or a scheduled talvex2-unpack holds the work folder, the ready packages wait
// and the run is tried again this often.
constexpr auto k_busy_retry = std::chrono::seconds(1);

// A failed package is tried again at least this often, however often it failed.
constexpr auto k_longest_retry = std::chrono::hours(1);

std::atomic<bool> stop_requested = false;
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void request_stop(int) {
    stop_requested = true;
}

void say(const std::string& text) {
    std::fprintf(stderr, "talvex2-unpack: %s\n", text.c_str());
    std::fflush(stderr);
}

// "30 с", "2 мин", "1 ч".
std::string format_seconds(Clock::duration duration) {
    const double seconds = std::chrono::duration<double>(duration).count();
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%g ч", seconds / 3600);
    else if (seconds >= 60)
        std::snprintf(text, sizeof text, "%g мин", seconds / 60);
    else
        std::snprintf(text, sizeof text, "%g с", seconds);
    return text;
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
        : setup(setup), folder(setup.configuration.from_path), settling(setup.settle, look_at),
          retries(setup.first_retry, k_longest_retry) {
        status.pid = getpid();
        status.input_folder = setup.configuration.from_path;
        status.registry_file = setup.registry_file;
        status.started = std::time(nullptr);
        status.poll_interval_s = std::chrono::duration<double>(setup.poll_interval).count();
        // The damaged wells an earlier watcher named still need their look.
        try {
            status.damaged = read_watch_status(setup.status_file).damaged;
        } catch (const std::runtime_error&) { // no status yet, or none that can be read: nothing to carry
        }
    }

    int run() {
        say("слежу за папкой " + setup.configuration.from_path);
        take(folder.start());
        choose_polled_folders();
        write_status();
        for (;;) {
            const auto now = Clock::now();
            for (const auto& gone : settling.check(now)) {
                scan.forget(gone);
                retries.forget(gone);
            }
            try_again(now);
            if (next_poll && now >= *next_poll)
                poll(now);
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
    // With every folder polled (a local folder standing in for a share), the packages that events
    // name are left to the rescans, as a share raises no events for them.
    void take(const FolderWatch::News& news) {
        for (const auto& message : news.messages)
            say(message);
        if (setup.poll_every_folder)
            return;
        const auto now = Clock::now();
        for (const auto& package : news.packages)
            settling.noticed(package, now);
    }

    // Decides anew which folders are looked through on the timer, says so when that changed, and
    // takes the first look at the new ones. Returns whether they changed.
    bool choose_polled_folders() {
        auto chosen = folders_to_poll(setup.configuration.from_path, setup.poll_every_folder);
        const auto same = [](const auto& a, const auto& b) { return a.folder == b.folder && a.reason == b.reason; };
        if (std::equal(chosen.begin(), chosen.end(), polled.begin(), polled.end(), same))
            return false;
        const auto every = format_seconds(setup.poll_interval);
        for (const auto& folder_to_poll : chosen)
            say("папка " + folder_to_poll.folder + " просматривается каждые " + every + ": " + folder_to_poll.reason);
        if (chosen.empty() && !polled.empty())
            say("папки больше не просматриваются по времени: события об изменениях приходят");
        polled = std::move(chosen);
        next_poll.reset();
        if (!polled.empty())
            poll(Clock::now());
        return true;
    }

    // A look through the polled folders: the packages new or changed since the last look start to
    // settle, as those that raised an event do.
    void poll(Clock::time_point now) {
        for (const auto& folder_to_poll : polled)
            for (const auto& package : scan.changed(folder_to_poll.folder))
                settling.noticed(package, now);
        next_poll = now + setup.poll_interval;
    }

    // Failed packages whose next try is due start to settle again.
    void try_again(Clock::time_point now) {
        const auto packages = retries.take_due(now);
        if (packages.empty())
            return;
        forget_gone_failures();
        for (const auto& package : packages) {
            const auto failed = retries.packages().find(package);
            if (failed == retries.packages().end())
                continue;
            say("повторная попытка распаковать пакет " + package +
                " (неудачных попыток: " + std::to_string(failed->second.failures) + ")");
            settling.noticed(package, now);
        }
        write_status();
    }

    // One run for every ready package, under the run lock; the registry still decides what is new.
    // While another program holds the lock, the packages wait and the lock is tried again. A damaged
    // package not changed since it failed is left out: it would only fail again.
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
        auto packages = settling.take_ready();
        std::erase_if(packages, [&](const std::string& package) {
            return retries.damaged_and_unchanged(package, look_at(package));
        });
        if (!packages.empty())
            unpacking.start(setup, std::move(lock), std::move(packages), &stop_requested);
    }

    // Each failure is told once, with when the package is tried next; a package that went in (in this
    // run or, as the registry says, in another program's) is off the list of failures. Damaged well
    // files merged into are named in the status.
    void run_finished(const RunOutcome& outcome) {
        const auto now = Clock::now();
        std::set<std::string> failed;
        for (const auto& failure : outcome.failures) {
            failed.insert(failure.package);
            const auto delay =
                retries.failed(failure.package, failure.reason, failure.final, look_at(failure.package), now);
            if (delay)
                say("пакет " + failure.package + " не распакован (неудачных попыток подряд: " +
                    std::to_string(retries.packages().at(failure.package).failures) +
                    "); следующая попытка через " + format_seconds(*delay));
            else
                say("пакет " + failure.package + " повреждён; он будет распакован снова, когда изменится");
        }
        for (const auto& package : outcome.packages)
            if (!failed.contains(package))
                retries.succeeded(package);
        for (const auto& package : outcome.registered)
            retries.succeeded(package);
        for (const auto& damaged : outcome.damaged_well_files)
            status.damaged.push_back({damaged.well_file, damaged.kept_original, std::time(nullptr)});
        ++status.runs;
        status.last_run = std::time(nullptr);
        status.last_run_packages = static_cast<int>(outcome.packages.size());
        status.last_run_failures = static_cast<int>(outcome.failures.size());
        status.packages_taken += status.last_run_packages;
        write_status();
    }

    // A failed package taken out of the input folder is no longer failing: it is dropped, and taken
    // again once it is back.
    void forget_gone_failures() {
        std::vector<std::string> gone;
        for (const auto& [package, entry] : retries.packages())
            if (!look_at(package))
                gone.push_back(package);
        for (const auto& package : gone) {
            retries.forget(package);
            scan.forget(package);
            say("пакета " + package + " больше нет; он будет распакован, когда появится снова");
        }
    }

    void write_status() {
        forget_gone_failures();
        const auto now = Clock::now();
        const auto wall_now = std::time(nullptr);
        status.written = wall_now;
        status.polled.clear();
        for (const auto& folder_to_poll : polled)
            status.polled.push_back({folder_to_poll.folder, folder_to_poll.reason});
        status.failed.clear();
        for (const auto& [package, entry] : retries.packages()) {
            const auto left = std::chrono::duration_cast<std::chrono::seconds>(std::max(entry.due - now, Clock::duration{}));
            status.failed.push_back({package, entry.reason, entry.final, entry.failures,
                                     entry.final ? 0 : wall_now + left.count()});
        }
        drop_removed_originals(status);
        try {
            write_watch_status(setup.status_file, status);
        } catch (const std::runtime_error& error) {
            say(error.what());
        }
    }

    // Waits for events, for the run to end, for the next package to settle, for the next try of the
    // run lock or of a failed package, or for the next look through the polled folders, whichever
    // comes first; with none of them due, without a time limit.
    void wait_for_news() {
        std::optional<Clock::time_point> wake = settling.next_check();
        const auto sooner = [&](std::optional<Clock::time_point> time) {
            if (time && (!wake || *time < *wake))
                wake = time;
        };
        if (settling.has_ready() && !unpacking.running())
            sooner(retry_at);
        sooner(retries.next_due());
        sooner(next_poll);
        timespec timeout{};
        if (wake) {
            const auto left = std::max(Clock::duration::zero(), *wake - Clock::now());
            const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout = {static_cast<time_t>(nanoseconds / 1'000'000'000),
                       static_cast<long>(nanoseconds % 1'000'000'000)};
        }
        pollfd events[] = {{folder.descriptor(), POLLIN, 0},
                           {unpacking.descriptor(), POLLIN, 0},
                           {folder.mounts_descriptor(), POLLPRI, 0}};
        if (ppoll(events, 3, wake ? &timeout : nullptr, signals.waiting_mask()) <= 0)
            return;
        if (events[0].revents)
            take(folder.read());
        if (events[2].revents) {
            take(folder.mounts_changed());
            if (choose_polled_folders())
                write_status();
        }
        if (events[1].revents)
            run_finished(unpacking.finished());
    }

    const WatchSetup& setup;
    StopSignals signals;
    FolderWatch folder;
    SettlingPackages settling;
    PackageScan scan;
    std::vector<PolledFolder> polled;
    std::optional<Clock::time_point> next_poll;
    RetrySchedule retries;
    WatchRun unpacking;
    WatchStatus status;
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
    lib::remove_stale_temporaries(setup.status_file); // left by a killed watcher, under the watch lock
    try {
        return Watcher(setup).run();
    } catch (const std::runtime_error& error) {
        say(error.what());
        return 2;
    }
}
