#pragma once

// One extraction run of the desktop program on a thread of its own. The run takes the work
// folder's run lock, loads the registry from its file (a scheduled talvex2-unpack may have
// changed it since the last run), runs the job and saves the registry before it lets the lock go,
// so the registry on disk is current after every run. The job reaches the windows only through
// events: its progress goes to the progress window, its error message waits on the user-interface
// thread until the user has dismissed it, and the end of the run is delivered to the caller there.

#include "pipeline/configuration.h"
#include "pipeline/extraction_observer.h"
#include "pipeline/run_lock.h"

#include <QWidget>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

struct RunSetup {
    std::string work_folder;   // without its trailing '/'
    std::string registry_file; // "TemporaryFileData.bin" of the state folder
    std::string package;       // one package path, or empty for every package of the input folder
    CONFIGURATION configuration;
};

class ExtractionRun : private ExtractionObserver {
public:
    // ended runs on the user-interface thread once the job's thread has finished its work.
    ExtractionRun(RunSetup setup, QWidget* progress_window, std::function<void()> ended);
    ExtractionRun(const ExtractionRun&) = delete;
    ExtractionRun& operator=(const ExtractionRun&) = delete;
    ~ExtractionRun();

    // The job's report and the run's own lines (a registry that could not be saved, a run lock
    // held by another program). Read it once ended has been called.
    const std::vector<std::string>& report() const { return lines; }

    // Ends the run once the package in hand is done; the packages not reached are left for the next
    // run. The registry is saved as after any run.
    void stop() { stopping = true; }

private:
    void body();
    RunLock take_run_lock();
    void status(const std::string& text) override;
    void position(int percent) override;
    void error(const std::string& caption, const std::string& text, const std::string& reason) override;
    void finished(const std::vector<std::string>& report) override;

    RunSetup setup;
    QWidget* progress_window; // outlives the job's thread: it is destroyed once the run has ended
    std::function<void()> ended;
    std::vector<std::string> lines;
    std::atomic<bool> stopping{false};
    std::thread thread;
};
