#pragma once

// The lines of a small text file of the program (the settings, the hand-over list), read whole from
// an open file.

#include <optional>
#include <string>
#include <vector>

// The lines from the file's current position to its end, without their LF or CR LF ends; nothing
// when a read fails.
std::optional<std::vector<std::string>> read_lines(int fd);
