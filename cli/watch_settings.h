#pragma once

// The watcher's own setting in talvex2.ini (section "options"): "poll_interval_s", how often folders
// on file systems that report no remote changes are looked through.

#include <optional>
#include <string>

// The setting, or nothing when the file or the key is missing. Throws std::runtime_error naming
// the file when the value is not a number of seconds within the bounds of --poll.
std::optional<double> poll_interval_setting(const std::string& settings_file);
