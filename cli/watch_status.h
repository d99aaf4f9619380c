#pragma once

// The watcher's health for the people who run the server: a small file beside the work folder
// ("<work folder>.status"), replaced durably at the start and after every run, which
// `talvex2-unpack --status` prints for a person or, with --json, for monitoring.

#include <cstdint>
#include <string>
#include <vector>

struct WatchStatus {
    struct Polled {
        std::string folder, reason;
    };
    // A folder the watcher cannot look through: its look failed or runs past its time limit.
    struct Failing {
        std::string folder, reason;
    };
    struct Failed {
        std::string package, reason;
        bool final = false;        // damaged: tried again only once it changes
        int failures = 0;          // in a row
        std::int64_t next_try = 0; // seconds since 1970 (UTC); 0 for a damaged package
    };
    // A damaged well file a run merged into: it was rewritten with what could be read of it, its
    // original bytes kept first. Named until the kept original is removed or moved away.
    struct DamagedWell {
        std::string well_file, kept_original;
        std::int64_t merged = 0;
    };

    std::int64_t pid = 0;
    std::string input_folder;
    std::string registry_file; // the watcher's, which tells what another program has taken since
    std::int64_t started = 0;  // seconds since 1970 (UTC), as every time here
    std::int64_t written = 0;
    std::int64_t last_run = 0; // 0: no run yet
    int last_run_packages = 0; // packages the last run took
    int last_run_failures = 0;
    std::int64_t runs = 0;
    std::int64_t packages_taken = 0;
    double poll_interval_s = 0;
    std::vector<Polled> polled;
    std::vector<Failing> failing;
    std::vector<Failed> failed;
    std::vector<DamagedWell> damaged;
};

// Replaces the file with the status, durably. Throws std::runtime_error naming the file.
void write_watch_status(const std::string& path, const WatchStatus& status);

// Reads what write_watch_status wrote. Throws std::runtime_error naming the file when it is missing
// or is no status file.
WatchStatus read_watch_status(const std::string& path);

// Whether nothing is found under the path any more (a path that cannot be looked at, in a folder this
// user may not read, is not gone).
bool no_longer_there(const std::string& path);

// Leaves out the damaged wells whose kept original has been removed or moved away: they need no
// look any more.
void drop_removed_originals(WatchStatus& status);

// Whether the process that wrote the status still runs as talvex2-unpack.
bool watcher_running(const WatchStatus& status);

// The status for a person, its names and reasons as printable_text shows them, and as one JSON object
// for monitoring.
std::string status_text(const WatchStatus& status, bool running);
std::string status_json(const WatchStatus& status, bool running);
