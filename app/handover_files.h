#pragma once

// The two files of the single-instance hand-over in the state folder. ".handle" names the running
// main window (an INI file: section "MainForm", key "Handle", here the window's process id);
// ".files" carries the package path a second start hands over, one line ended by CR LF.

#include <cstdint>
#include <optional>
#include <string>

// False when the file cannot be written.
bool write_handle_file(const std::string& file_name, std::int64_t handle);

// The handle the file holds; 0 when the file, the section or the key is missing.
std::int64_t read_handle_file(const std::string& file_name);

// Replaces the file by one line holding the path. False when it cannot be written.
bool write_handover_file(const std::string& file_name, const std::string& path);

// Reads the hand-over file and deletes it. Nothing when there is no file; otherwise its first line
// (an empty file gives an empty text); further lines are ignored.
std::optional<std::string> take_handover_file(const std::string& file_name);
