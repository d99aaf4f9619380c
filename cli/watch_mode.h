#pragma once

// talvex2-unpack --watch: stays running, watches the input folder and its sub-folders, and unpacks
// each package once it is complete, one run at a time, until SIGTERM or SIGINT. Folders on file
// systems that report no remote changes are looked through on a timer; failed packages are tried
// again; a status file tells how it goes.

#include "pipeline/configuration.h"

#include <chrono>
#include <string>

struct WatchSetup {
    CONFIGURATION configuration;
    std::string registry_file;
    std::string work_folder; // without its trailing '/'
    std::chrono::steady_clock::duration settle;
    // How often folders on file systems that report no remote changes are looked through.
    std::chrono::steady_clock::duration poll_interval;
    std::chrono::steady_clock::duration first_retry; // before a failed package is tried again
    bool poll_every_folder = false; // local folders too (TALVEX2_FORCE_POLLING=1)
    std::string status_file;        // rewritten at the start and after every run
};

// Returns the program's exit code: 0 once stopped by a signal, 3 when another watcher holds the
// work folder, 2 when the input folder cannot be watched at all.
int watch_input_folder(const WatchSetup& setup);
