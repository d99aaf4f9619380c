#pragma once

// The extraction job: finds the packages that are new or changed, unpacks each into a private work
// folder, reads the well description inside and merges the realtime data into the well's folder
// under the data folder, "<to_path><area>/<well>/". The job runs on whatever thread calls Execute
// and reaches its user only through its observer.

#include "library/fileworks.h"
#include "library/io/held_lock.h"
#include "pipeline/configuration.h"
#include "pipeline/extraction_observer.h"
#include "pipeline/files_data_storage.h"
#include "pipeline/well_description.h"
#include "pipeline/well_file_index.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class FileStorage;

// A package a run could not bring into its well. final: the package itself is damaged, so only a
// changed package can succeed; otherwise the cause may pass and the same package may succeed later.
struct PackageFailure {
    std::string package;
    std::string reason;
    bool final = false;
};

// A well file whose reading met damage or gaps and that was rewritten with newly arrived records,
// and the name its original bytes were kept under first.
struct DamagedWellFile {
    std::string well_file;
    std::string kept_original;
};

class TExtractThread {
public:
    // work_folder: the private work folder, without a trailing '/'. single_package: empty to scan the
    // input folder; otherwise one package path (or a mask in one folder). The observer, the registry
    // and the settings are lent to the job, not owned: they must outlive it, and nothing else may use
    // the registry or change the settings while Execute runs.
    TExtractThread(std::string work_folder, ExtractionObserver& progress_window, FilesDataStorage* registry,
                   std::string single_package, const CONFIGURATION& configuration);
    TExtractThread(const TExtractThread&) = delete;
    TExtractThread& operator=(const TExtractThread&) = delete;

    // The run takes these packages (full paths) instead of scanning the input folder or taking
    // single_package: for a caller that knows which packages are complete. Call before Execute.
    void take_packages(std::vector<std::string> packages);

    // The run ends early once *stop holds true, checked between packages only, never inside one; the
    // packages it has not reached are not recorded, so the next run takes them. A merge waiting for
    // the lock of a well or a well file gives up then. Call before Execute.
    void stop_when(const std::atomic<bool>* stop);

    // Runs the whole job and ends by handing the report to the observer. Never throws: an error that
    // ends the job early is reported like a failed package.
    void Execute();

    // Packages that failed to unpack or to merge in this run; each is in the report. Those that can
    // succeed on a second try (unpacking, reading the well's file) are left out of the registry.
    int failed_packages() const { return failures; }

    // The packages of failed_packages that are left out of the registry, each with its reason.
    const std::vector<PackageFailure>& package_failures() const { return failed; }
    // Well files whose reading met damage or gaps and that were rewritten with newly arrived records
    // in this run, each original kept beside it first; each is in the report.
    const std::vector<DamagedWellFile>& damaged_well_files() const { return damaged_well_files_kept; }

private:
    // One unpacked package on its way into its well: where its data goes and how the merge went.
    struct PackageRun {
        std::string well;
        std::string well_folder;         // "<to_path><area>/<well>", without the trailing '/'
        bool merge_failed = false;       // a file of the package could not be merged
        bool unpack_again = false;       // ... and the package still holds data the well lacks
        bool has_realtime_files = false; // the package brought realtime files
        bool reaches_newest = false;     // ... and one of them reaches its well file's newest record
    };

    void run();
    void post_log_line(const std::string& text);
    void post_position(std::int64_t done, std::uint64_t total);
    bool package_is_new(const std::string& package);
    void process_package(const std::string& package);
    void unpack(const std::string& package);
    PackageRun enter_well(const WellDescription& description) const;
    void remove_stale_temporaries_in_well(const std::string& well_folder) const;
    PackageRun merge_package(PackageRun package_run);
    void report_skipped_entries(const std::vector<std::string>& warnings);
    void fail_package(const std::string& package, const std::string& reason, bool final = false);
    void take_left_over_packages();
    void merge_by_mask(std::string_view mask, PackageRun& package_run);
    void merge_file(const std::string& source, PackageRun& package_run);

    std::vector<std::string> report;
    lib::FileFinder finder;
    std::string work_folder;
    std::string work_folder_slash; // the package's own folder in the work folder, ending with '/'
    ExtractionObserver& progress_window;
    FilesDataStorage* registry;
    std::string single_package;
    std::optional<std::vector<std::string>> listed_packages;
    const std::atomic<bool>* stop = nullptr;
    // How a merge waits for the lock of a well or a well file: until it is had or the run is asked to
    // end.
    lib::io::LockWait lock_wait() const { return {lib::io::LockWait::k_unlimited, stop}; }
    const CONFIGURATION& configuration;
    std::string current_package; // the package being processed, empty between packages
    int failures = 0;
    std::vector<PackageFailure> failed;
    std::vector<DamagedWellFile> damaged_well_files_kept;
    WellFileIndex well_files; // of the well files merged into, "<work folder>.wells"
};
