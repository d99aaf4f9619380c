#pragma once

// The command line of talvex2-unpack:
//   talvex2-unpack [--from DIR] [--to DIR] [--registry FILE] [--work DIR] [PACKAGE]
//   talvex2-unpack --watch [--settle SECONDS] [--poll SECONDS] [--retry SECONDS] [--from DIR] [--to DIR]
//                  [--registry FILE] [--work DIR]
//   talvex2-unpack --status [--json] [--work DIR]
//   talvex2-unpack --wells [--json] [--quiet MINUTES] [--to DIR] [--work DIR]
// Read as getopt_long reads it (lib::parse_command_line): values also after an '=' ("--to=/data/gti"),
// the package anywhere or after "--".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct UnpackOptions {
    std::optional<std::string> from, to, registry, work;
    std::string package;        // empty: every package of the input folder
    bool watch = false;         // stay running and unpack the packages as they arrive
    double settle_seconds = 10; // how long an arrived package must stay unchanged
    // How often folders whose file system reports no remote changes are looked through; none: the
    // setting poll_interval_s of talvex2.ini, else k_default_poll_seconds.
    std::optional<double> poll_seconds;
    double retry_seconds = 60;                  // the first delay before a failed package is tried again
    bool status = false;                        // print the watcher's status file
    bool wells = false;                         // list the wells by the time of their newest record
    bool json = false;                          // with status or wells: as JSON
    std::optional<std::uint32_t> quiet_minutes; // with wells: quiet after this long, else the setting
};

constexpr double k_default_poll_seconds = 30;
// The shortest poll interval: a look through a share of thousands of packages takes tens of
// milliseconds of processor time, and a share is not looked at more often than once a second.
constexpr double k_shortest_poll_seconds = 1;
// The longest settle time, poll interval and retry delay: a day.
constexpr double k_longest_seconds = 86400;

// How a number of seconds is bounded below: above 0, from 0 on, or from k_shortest_poll_seconds on.
enum class LowestSeconds { above_zero, zero, poll };

// A number of seconds given for an option or a setting: from lowest to k_longest_seconds. Throws
// std::invalid_argument naming it otherwise.
double seconds_within_bounds(const std::string& name, const std::string& text, LowestSeconds lowest);

// Throws std::invalid_argument with a message for the user when the command line is not valid.
UnpackOptions parse_unpack_options(const std::vector<std::string>& arguments);

extern const char* const k_unpack_usage;
