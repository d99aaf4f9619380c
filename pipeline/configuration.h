#pragma once

// The program's two folder settings, the limits on one package, and their settings file
// ("talvex2.ini", section "options"). Both folders are prefixes ending with '/', to which names and
// masks are appended directly.

#include "library/paths.h"
#include "pipeline/package_limits.h"

#include <string>

struct CONFIGURATION {
    std::string to_path;   // data folder: one folder per area, each with one folder per well
    std::string from_path; // input folder: where the packages arrive
    PackageLimits limits{};
};

// The defaults: the data folder "gtidata/" in the user's home folder, no input folder.
CONFIGURATION default_configuration();

// Reads "to_path", "from_path" and the limits of section "options" (names in any letter case); a
// missing file or key, or a limit that is not a whole number (0 is no limit), leaves the field as it
// is. A folder written by hand without its trailing '/' gets it, as lib::with_trailing_slash gives it.
// Throws std::runtime_error naming the file when one of them is on a line too long to be read whole.
void load_settings(const std::string& file_name, CONFIGURATION& configuration);

// The data folder of the settings ("to_path" of talvex2.ini in the state folder), else the default
// one: for the programs that only read data (the exporter, the viewer), to which an unreadable
// settings file, or no home folder to find it in, only leaves the area and the well unnamed.
std::string configured_data_folder();
