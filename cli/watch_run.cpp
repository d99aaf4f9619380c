#include "cli/watch_run.h"

#include "cli/console_observer.h"
#include "library/fileworks.h"
#include "library/time_works.h"
#include "pipeline/extract_thread.h"
#include "pipeline/files_data_storage.h"
#include "pipeline/registry_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace {

// The report of each run goes out as a single run prints it, its first line stamped with the local
// time as the desktop program stamps its log lines, so that the output reads as a log.
class StampedObserver : public ConsoleObserver {
public:
    StampedObserver() : ConsoleObserver(stdout, stderr, false) {}
    void finished(const std::vector<std::string>& report) override {
        auto stamped = report;
        if (!stamped.empty())
            stamped.front() = lib::timestamped(stamped.front());
        ConsoleObserver::finished(stamped);
    }
};

// The job's failures, and a package the run took but left out of the registry without naming it (one
// it did not reach because the run ended early) as one to try again.
std::vector<PackageFailure> failures_of(const TExtractThread& job, const std::vector<std::string>& packages,
                                        const FilesDataStorage& registry) {
    auto failures = job.package_failures();
    for (const auto& package : packages) {
        const bool named = std::any_of(failures.begin(), failures.end(), [&](const PackageFailure& failure) {
            return failure.package == package;
        });
        if (!named && lib::file_size(package) >= 0 && !registered_as_it_is(registry, package))
            failures.push_back({package, "пакет не распакован в этой распаковке (см. её отчёт)"});
    }
    return failures;
}

RunOutcome unpack(const RunLock& lock, const WatchSetup& setup, std::vector<std::string> packages,
                  const std::atomic<bool>* stop) {
    RunOutcome outcome;
    const auto save_failure = run_with_registry(lock, setup.registry_file, [&](FilesDataStorage& registry) {
        auto registered = leave_out_registered(packages, registry);
        StampedObserver observer;
        TExtractThread job(setup.work_folder, observer, &registry, "", setup.configuration);
        job.take_packages(packages);
        job.stop_when(stop);
        job.Execute();
        // When stopped, what it did not reach waits for the next start.
        auto failures = stop && *stop ? job.package_failures() : failures_of(job, packages, registry);
        outcome = {std::move(packages), std::move(failures), std::move(registered), job.damaged_well_files()};
    });
    if (!save_failure.empty())
        std::fprintf(stderr, "talvex2-unpack: не удалось записать реестр обработанных пакетов: %s\n",
                     save_failure.c_str());
    return outcome;
}

} // namespace

std::vector<std::string> leave_out_registered(std::vector<std::string>& packages,
                                              const FilesDataStorage& registry) {
    std::vector<std::string> registered;
    std::erase_if(packages, [&](const std::string& package) {
        if (!registered_as_it_is(registry, package))
            return false;
        registered.push_back(package);
        return true;
    });
    return registered;
}

WatchRun::WatchRun() {
    ended = lib::io::FileDescriptor(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!ended.is_open())
        throw std::runtime_error(std::string("не удалось создать eventfd: ") + std::strerror(errno));
}

WatchRun::~WatchRun() {
    if (worker.joinable())
        worker.join();
}

void WatchRun::start(const WatchSetup& setup, std::unique_ptr<RunLock> lock,
                     std::vector<std::string> packages, const std::atomic<bool>* stop) {
    worker = std::thread([this, &setup, lock = std::move(lock), packages = std::move(packages),
                          stop]() mutable {
        try {
            outcome = unpack(*lock, setup, packages, stop);
        } catch (const std::exception& error) { // the job reports its own errors; this is what is left
            std::fprintf(stderr, "talvex2-unpack: распаковка прервана: %s\n", error.what());
            outcome = {packages, {}, {}, {}};
            for (const auto& package : packages)
                outcome.failures.push_back({package, std::string("распаковка прервана: ") + error.what()});
        }
        lock.reset(); // before the watcher hears of the end, so that its next run finds the lock free
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(ended.get(), &one, sizeof one);
    });
}

RunOutcome WatchRun::finished() {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(ended.get(), &count, sizeof count);
    worker.join();
    return std::move(outcome);
}
