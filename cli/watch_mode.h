#pragma once

// talvex2-unpack --watch: stays running, watches the input folder and its sub-folders, and unpacks
// each package once it is complete, one run at a time, until SIGTERM or SIGINT.

#include "pipeline/configuration.h"

#include <chrono>
#include <string>

struct WatchSetup {
    CONFIGURATION configuration;
    std::string registry_file;
    std::string work_folder; // without its trailing '/'
    std::chrono::steady_clock::duration settle;
};

// Returns the program's exit code: 0 once stopped by a signal, 3 when another watcher holds the
// work folder, 2 when the input folder cannot be watched at all.
int watch_input_folder(const WatchSetup& setup);
