#pragma once

// talvex2-unpack --status [--json]: the watcher's status file for a person or for monitoring.

#include <string>

// Prints the status file; a failed package that is gone or that the watcher's registry now holds as
// it is (another program took it since), and a damaged well whose kept original is gone, are left out.
// Returns the exit code: 2 when there is no status file, 3 when the watcher does not run; else the
// sum of 1 when packages are failing, 4 when damaged well files were merged into and 8 when folders
// cannot be looked through, 0 for none of them.
int print_watch_status(const std::string& status_file, bool json);
