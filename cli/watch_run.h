#pragma once

// One run of the watcher: loads the registry, unpacks the ready packages and saves the registry,
// all under the run lock, on a thread of its own, so that the watcher goes on taking events (and
// settling the packages that arrive meanwhile) while it works.

#include "cli/watch_mode.h"
#include "library/io/file_descriptor.h"
#include "pipeline/extract_thread.h"
#include "pipeline/files_data_storage.h"
#include "pipeline/run_lock.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// What a run did: the packages it took and those of them that failed, the packages it left out as
// the registry holds them unchanged (in already, also when another program took them), and the
// damaged well files it merged into.
struct RunOutcome {
    std::vector<std::string> packages;
    std::vector<PackageFailure> failures;
    std::vector<std::string> registered;
    std::vector<DamagedWellFile> damaged_well_files;
};

// Leaves out the packages the registry holds at their present size: they are in already. A look
// through a whole folder (after a remount, an overflow of events, the safety look) hands them in
// again, and a failed package that another program has taken since comes back for its next try. Only
// the others are run; returns those left out.
std::vector<std::string> leave_out_registered(std::vector<std::string>& packages,
                                              const FilesDataStorage& registry);

class WatchRun {
public:
    WatchRun();
    WatchRun(const WatchRun&) = delete;
    WatchRun& operator=(const WatchRun&) = delete;
    ~WatchRun(); // waits for a run in hand

    // Starts a run of the packages; it ends between packages once *stop holds true. The stop
    // signals are delivered on the run's thread too, and the archivers it starts get them as usual.
    void start(const WatchSetup& setup, std::unique_ptr<RunLock> lock, std::vector<std::string> packages,
               const std::atomic<bool>* stop);

    bool running() const { return worker.joinable(); }

    // Readable once the run has ended; then call finished, which returns what it did.
    int descriptor() const { return ended.get(); }
    RunOutcome finished();

private:
    std::thread worker;
    lib::io::FileDescriptor ended;
    RunOutcome outcome; // written by the run's thread, read after it has ended
};
