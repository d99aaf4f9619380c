#pragma once

// talvex2-unpack --status [--json]: the watcher's status file for a person or for monitoring.

#include <string>

// Prints the status file; returns the exit code: 0 when the watcher runs and no package waits after
// a failure, 1 when packages failed, 2 when there is no status file, 3 when the watcher does not run.
int print_watch_status(const std::string& status_file, bool json);
