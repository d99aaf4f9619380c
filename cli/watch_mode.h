#pragma once

// talvex2-unpack --watch: stays running, watches the input folder and its sub-folders, and unpacks
// each package once it is complete, one run at a time, until SIGTERM or SIGINT. Folders on file
// systems that report no remote changes are looked through on a timer; failed packages are tried
// again; a status file tells how it goes.

#include "cli/package_scan.h"
#include "pipeline/configuration.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What a look through a folder found: the packages new or changed since the scan's last look, or the
// error that kept the folder from being read (0: none).
struct FolderLook {
    std::vector<std::string> packages;
    int error = 0;
};
using LookThrough = std::function<FolderLook(PackageScan& scan, const std::string& folder)>;

// The look of the watcher: PackageScan::changed and its error.
FolderLook look_through_folder(PackageScan& scan, const std::string& folder);

// The size and modification time of a package; nothing when it is gone or no longer a plain file.
using LookAtPackage = std::function<std::optional<PackageState>(const std::string& path)>;
std::optional<PackageState> look_at_package_on_disk(const std::string& path);

struct WatchSetup {
    CONFIGURATION configuration;
    std::string registry_file;
    std::string work_folder; // without its trailing '/'
    std::chrono::steady_clock::duration settle;
    // How often folders on file systems that report no remote changes are looked through.
    std::chrono::steady_clock::duration poll_interval;
    std::chrono::steady_clock::duration first_retry; // before a failed package is tried again
    bool poll_every_folder = false;                  // local folders too (TALVEX2_FORCE_POLLING=1)
    std::string status_file;                         // rewritten at the start and after every run
    // How long the work on a folder (the look through it, the looks at packages on it, or the check of
    // the file systems under the input folder) may take before the folder is told as not answering;
    // it is looked at again once that work ends.
    std::chrono::steady_clock::duration look_time_limit = std::chrono::seconds(30);
    // How often the folders that raise events are looked through as well, for packages that arrive
    // without an event that tells they are complete (linked in with their first name removed at once,
    // or made without a name and then linked in).
    std::chrono::steady_clock::duration safety_look_interval = std::chrono::minutes(5);
    // The look through one folder, run on a worker; tests put one that blocks or fails in its place.
    LookThrough look_through = look_through_folder;
    // The look at one package, run on the worker of its share for a package on a share; tests put one
    // that blocks in its place.
    LookAtPackage look_at_package = look_at_package_on_disk;
};

// Returns the program's exit code: 0 once stopped by a signal, 3 when another watcher holds the
// work folder, 2 when the input folder cannot be watched at all. A share that hangs never delays a
// stop: what touches a share (the look through a polled folder, the look at a package on it, the
// check of the file systems) runs on workers, and one that hangs is left behind.
int watch_input_folder(const WatchSetup& setup);
