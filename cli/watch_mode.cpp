#include "cli/watch_mode.h"

#include "cli/folder_looks.h"
#include "cli/folder_watch.h"
#include "cli/polled_folders.h"
#include "cli/retry_schedule.h"
#include "cli/settling_packages.h"
#include "cli/watch_run.h"
#include "cli/watch_status.h"
#include "library/durable_file.h"
#include "pipeline/run_lock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <set>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// While a desktop run or a scheduled talvex2-unpack holds the work folder, the ready packages wait
// and the run is tried again this often.
constexpr auto k_busy_retry = std::chrono::seconds(1);

// A failed package is tried again at least this often, however often it failed.
constexpr auto k_longest_retry = std::chrono::hours(1);

// The key of the look that checks the file systems under the input folder; no folder is named so.
const std::string k_file_system_check;

std::atomic<bool> stop_requested = false;
std::atomic<int> stop_descriptor = -1;
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "used from a signal handler");

void request_stop(int) {
    const int saved = errno;
    stop_requested = true;
    if (const int descriptor = stop_descriptor; descriptor >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(descriptor, &one, sizeof one);
    }
    errno = saved;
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

// SIGTERM and SIGINT set the stop request and wake the watcher through an event descriptor, on
// whichever thread they arrive, so that a request can neither slip in between a look at it and the
// wait nor go unheard while another thread is held up by a share. The handlers before are put back
// at the end.
class StopSignals {
public:
    StopSignals() : event(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        if (!event.is_open())
            throw std::runtime_error(std::string("не удалось создать eventfd: ") + std::strerror(errno));
        stop_requested = false;
        stop_descriptor = event.get();
        struct sigaction action {};
        action.sa_handler = request_stop;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, &before[0]);
        sigaction(SIGINT, &action, &before[1]);
    }
    ~StopSignals() {
        sigaction(SIGTERM, &before[0], nullptr);
        sigaction(SIGINT, &before[1], nullptr);
        stop_descriptor = -1;
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Readable once a stop was asked for; then call heard.
    int descriptor() const { return event.get(); }
    void heard() {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto read = ::read(event.get(), &count, sizeof count);
    }

private:
    lib::io::FileDescriptor event;
    struct sigaction before[2]{};
};

// What a folder's worker is asked for: the looks at packages on it, and the look through it.
struct FolderWork {
    std::set<std::string> packages;
    bool look_through = false;
};

// What the worker found: each package's state, and what the look through the folder found.
struct Answer {
    std::vector<std::pair<std::string, std::optional<PackageState>>> packages;
    std::optional<FolderLook> found;
};

class Watcher {
public:
    explicit Watcher(const WatchSetup& setup)
        : setup(setup), folder(setup.configuration.from_path),
          settling(setup.settle, [this](const std::string& path) { return look_at_package(path); }),
          retries(setup.first_retry, k_longest_retry), looks(setup.look_time_limit) {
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
        check_file_systems();
        next_safety_look = Clock::now() + setup.safety_look_interval;
        write_status();
        for (;;) {
            const auto now = Clock::now();
            for (const auto& gone : settling.check(now)) {
                forget_in_scans(gone);
                retries.forget(gone);
            }
            try_again(now);
            if (next_poll && now >= *next_poll)
                poll(now);
            if (now >= next_safety_look)
                safety_look(now);
            for (const auto& key : looks.overdue(now))
                set_failure(key, not_answering());
            if (stop_requested && !unpacking.running())
                break;
            if (!stop_requested && !unpacking.running() && settling.has_ready() && now >= retry_at)
                unpack_ready();
            start_asked_looks(now);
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

    // Asks on a worker which folders are looked through on the timer: statfs of a share that does
    // not answer would hold the watcher. A change of the mount table meanwhile asks again after.
    void check_file_systems() {
        check_again = looks.running(k_file_system_check);
        if (check_again)
            return;
        looks.start(
            k_file_system_check,
            [this, input = setup.configuration.from_path, every = setup.poll_every_folder] {
                auto chosen = folders_to_poll(input, every);
                return
                    [this, chosen = std::move(chosen)]() mutable { polled_folders_found(std::move(chosen)); };
            },
            Clock::now());
    }

    // Says so when the polled folders changed, and takes the first look at the new ones.
    void polled_folders_found(std::vector<PolledFolder> chosen) {
        set_failure(k_file_system_check, "");
        const auto same = [](const auto& a, const auto& b) {
            return a.folder == b.folder && a.reason == b.reason;
        };
        if (!std::equal(chosen.begin(), chosen.end(), polled.begin(), polled.end(), same)) {
            const auto every = format_seconds(setup.poll_interval);
            for (const auto& folder_to_poll : chosen)
                say("папка " + folder_to_poll.folder + " просматривается каждые " + every + ": " +
                    folder_to_poll.reason);
            if (chosen.empty() && !polled.empty())
                say("папки больше не просматриваются по времени: события об изменениях приходят");
            polled = std::move(chosen);
            std::erase_if(scans, [&](const auto& scan) {
                return scan.first != setup.configuration.from_path && !is_polled(scan.first);
            });
            for (auto& [folder_name, work] : asked)
                work.look_through =
                    work.look_through && (is_polled(folder_name) || is_safety_look(folder_name));
            std::erase_if(failures, [&](const auto& failure) {
                return failure.first != k_file_system_check &&
                       failure.first != setup.configuration.from_path && !is_polled(failure.first);
            });
            next_poll.reset();
            if (!polled.empty())
                poll(Clock::now());
            write_status();
        }
        if (check_again)
            check_file_systems();
    }

    bool is_polled(const std::string& folder_name) const {
        return std::any_of(polled.begin(), polled.end(),
                           [&](const auto& other) { return other.folder == folder_name; });
    }

    // A look through the polled folders: the packages new or changed since the last look start to
    // settle, as those that raised an event do. A folder whose last look has not ended is looked
    // through once it has.
    void poll(Clock::time_point now) {
        for (const auto& folder_to_poll : polled)
            asked[folder_to_poll.folder].look_through = true;
        next_poll = now + setup.poll_interval;
    }

    // The folders that raise events are looked through now and then as well, the polled ones left
    // out; with the input folder polled, there is nothing left to look at.
    void safety_look(Clock::time_point now) {
        next_safety_look = now + setup.safety_look_interval;
        const auto& input = setup.configuration.from_path;
        if (is_polled(input) || looks.running(input))
            return;
        std::vector<std::string> left_out;
        for (const auto& folder_to_poll : polled)
            left_out.push_back(folder_to_poll.folder);
        scan_of(input).leave_out(std::move(left_out));
        asked[input].look_through = true;
    }

    PackageScan& scan_of(const std::string& folder_name) {
        auto& scan = scans[folder_name];
        if (!scan)
            scan = std::make_shared<PackageScan>();
        return *scan;
    }

    // The polled folder the package lies in, the innermost one; none for a package on a folder that
    // raises events.
    std::optional<std::string> share_of(const std::string& package) const {
        std::optional<std::string> share;
        for (const auto& folder_to_poll : polled)
            if (package.starts_with(folder_to_poll.folder) &&
                (!share || folder_to_poll.folder.size() > share->size()))
                share = folder_to_poll.folder;
        return share;
    }

    // A package on a share is looked at on the share's worker and answered later; any other at once.
    PackageLook look_at_package(const std::string& package) {
        if (const auto share = share_of(package)) {
            asked[*share].packages.insert(package);
            return PackageLook::asked();
        }
        return setup.look_at_package(package);
    }

    // Starts on a worker what was asked of each folder whose last work has ended, one at a time per
    // folder, so that a share that hangs holds one worker; what it found is taken once it ends. The
    // safety look leaves out, on the worker too, the packages the registry holds at their size: its
    // first look reports every package there, and the watch has taken them already.
    void start_asked_looks(Clock::time_point now) {
        for (auto work = asked.begin(); work != asked.end();) {
            if (looks.running(work->first)) {
                ++work;
                continue;
            }
            const auto& folder_name = work->first;
            if (work->second.look_through)
                scan_of(folder_name);
            const auto registry_file = is_safety_look(folder_name) ? setup.registry_file : std::string();
            looks.start(
                folder_name,
                [this, folder_name, packages = std::move(work->second.packages), registry_file,
                 scan = work->second.look_through ? scans[folder_name] : nullptr,
                 look_through = setup.look_through, look_at = setup.look_at_package] {
                    Answer answer;
                    for (const auto& package : packages)
                        answer.packages.emplace_back(package, look_at(package));
                    if (scan) {
                        answer.found = look_through(*scan, folder_name);
                        if (!registry_file.empty()) {
                            FilesDataStorage registry;
                            registry.load(registry_file);
                            leave_out_registered(answer.found->packages, registry);
                        }
                    }
                    return [this, folder_name, answer = std::move(answer)] { answered(folder_name, answer); };
                },
                now);
            work = asked.erase(work);
        }
    }

    bool is_safety_look(const std::string& folder_name) const {
        return folder_name == setup.configuration.from_path && !is_polled(folder_name);
    }

    // Takes the answers of the packages first, then what the look through the folder found. A
    // folder that answers is no longer told as one that does not.
    void answered(const std::string& folder_name, const Answer& answer) {
        const auto now = Clock::now();
        for (const auto& [package, state] : answer.packages)
            package_looked(package, state, now);
        if (answer.found)
            looked(folder_name, *answer.found);
        else if (const auto failure = failures.find(folder_name);
                 failure != failures.end() && failure->second == not_answering())
            set_failure(folder_name, "");
    }

    void package_looked(const std::string& package, std::optional<PackageState> state,
                        Clock::time_point now) {
        if (settling.answered(package, state, now)) {
            forget_in_scans(package);
            retries.forget(package);
        }
        if (!state && retries.packages().contains(package)) {
            forget_failure(package);
            write_status();
        }
    }

    std::string not_answering() const {
        return "не отвечает дольше " + format_seconds(setup.look_time_limit);
    }

    void looked(const std::string& folder_name, const FolderLook& found) {
        if (const auto forgotten = forgotten_meanwhile.extract(folder_name)) {
            const auto scan = scans.find(folder_name);
            for (const auto& package : forgotten.mapped())
                if (scan != scans.end())
                    scan->second->forget(package);
        }
        // A folder that is gone is told by the watch of the input folder, and waited for.
        const bool failed = found.error != 0 && found.error != ENOENT;
        set_failure(folder_name, failed ? std::string("не читается: ") + std::strerror(found.error) : "");
        const auto now = Clock::now();
        const bool safety = is_safety_look(folder_name);
        for (const auto& package : found.packages) {
            // A failed package waits for its next try; the safety look does not bring it forward.
            const auto retried = retries.packages().find(package);
            if (safety && retried != retries.packages().end() && !retried->second.final)
                continue;
            settling.noticed(package, now);
        }
    }

    // A package is forgotten by the scans that hold it, so that their next look reports it when it
    // is there; a scan whose look is running forgets it once the look has ended.
    void forget_in_scans(const std::string& package) {
        for (const auto& [folder_name, scan] : scans) {
            if (!package.starts_with(folder_name))
                continue;
            if (looks.running(folder_name))
                forgotten_meanwhile[folder_name].push_back(package);
            else
                scan->forget(package);
        }
    }

    // A folder that does not answer, or answers again, is told once and named in the status.
    void set_failure(const std::string& key, const std::string& failure) {
        const auto known = failures.find(key);
        if (known == failures.end() ? failure.empty() : known->second == failure)
            return;
        const auto what = key == k_file_system_check
                              ? "проверка файловых систем под папкой " + setup.configuration.from_path
                              : "папка " + key;
        if (failure.empty()) {
            failures.erase(key);
            say(what + " снова отвечает");
        } else {
            failures[key] = failure;
            say(what + " " + failure + "; " +
                (key == k_file_system_check ? "она будет повторена, когда закончится"
                                            : "она будет просмотрена снова, когда ответит"));
        }
        write_status();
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
        handed = settling.take_ready();
        std::erase_if(handed, [&](const auto& package) {
            return retries.damaged_and_unchanged(package.first, package.second);
        });
        std::vector<std::string> packages;
        for (const auto& [package, state] : handed)
            packages.push_back(package);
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
            const auto state = handed.find(failure.package);
            const auto delay =
                retries.failed(failure.package, failure.reason, failure.final,
                               state == handed.end() ? std::nullopt : std::optional(state->second), now);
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
    // again once it is back. One on a share is dropped once the share answers.
    void forget_gone_failures() {
        std::vector<std::string> gone;
        for (const auto& [package, entry] : retries.packages())
            if (const auto found = look_at_package(package); !found.later && !found.state)
                gone.push_back(package);
        for (const auto& package : gone)
            forget_failure(package);
    }

    void forget_failure(const std::string& package) {
        retries.forget(package);
        forget_in_scans(package);
        say("пакета " + package + " больше нет; он будет распакован, когда появится снова");
    }

    void write_status() {
        forget_gone_failures();
        const auto now = Clock::now();
        const auto wall_now = std::time(nullptr);
        status.written = wall_now;
        status.polled.clear();
        for (const auto& folder_to_poll : polled)
            status.polled.push_back({folder_to_poll.folder, folder_to_poll.reason});
        status.failing.clear();
        for (const auto& [key, failure] : failures)
            status.failing.push_back(
                {key == k_file_system_check ? setup.configuration.from_path : key,
                 key == k_file_system_check ? "проверка файловых систем " + failure : failure});
        status.failed.clear();
        for (const auto& [package, entry] : retries.packages()) {
            const auto left = std::chrono::duration_cast<std::chrono::seconds>(
                std::max(entry.due - now, Clock::duration{}));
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
        sooner(next_safety_look);
        sooner(looks.next_limit());
        timespec timeout{};
        if (wake) {
            const auto left = std::max(Clock::duration::zero(), *wake - Clock::now());
            const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout = {static_cast<time_t>(nanoseconds / 1'000'000'000),
                       static_cast<long>(nanoseconds % 1'000'000'000)};
        }
        pollfd events[] = {{folder.descriptor(), POLLIN, 0},
                           {unpacking.descriptor(), POLLIN, 0},
                           {folder.mounts_descriptor(), POLLPRI, 0},
                           {signals.descriptor(), POLLIN, 0},
                           {looks.descriptor(), POLLIN, 0}};
        if (ppoll(events, std::size(events), wake ? &timeout : nullptr, nullptr) <= 0)
            return;
        if (events[3].revents)
            signals.heard();
        if (events[0].revents)
            take(folder.read());
        if (events[2].revents) {
            take(folder.mounts_changed());
            check_file_systems();
        }
        if (events[4].revents)
            looks.take_found();
        if (events[1].revents)
            run_finished(unpacking.finished());
    }

    const WatchSetup& setup;
    StopSignals signals;
    FolderWatch folder;
    SettlingPackages settling;
    // The scans of the polled folders and the safety scan of the input folder, shared with the look
    // in hand; a package forgotten while its scan looks is forgotten after.
    std::map<std::string, std::shared_ptr<PackageScan>> scans;
    std::map<std::string, std::vector<std::string>> forgotten_meanwhile;
    // What each folder's worker is to do next, once its work in hand has ended.
    std::map<std::string, FolderWork> asked;
    std::map<std::string, PackageState> handed; // to the run in hand, as they settled
    std::vector<PolledFolder> polled;
    std::optional<Clock::time_point> next_poll;
    Clock::time_point next_safety_look{};
    bool check_again = false; // the mount table changed while the file systems were checked
    std::map<std::string, std::string> failures; // look → why its folder does not answer
    RetrySchedule retries;
    WatchRun unpacking;
    FolderLooks looks;
    WatchStatus status;
    Clock::time_point retry_at{};
    bool busy_told = false;
};

} // namespace

std::optional<PackageState> look_at_package_on_disk(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return PackageState{info.st_size, info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec};
}

FolderLook look_through_folder(PackageScan& scan, const std::string& folder) {
    auto packages = scan.changed(folder);
    return {std::move(packages), scan.error()};
}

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
