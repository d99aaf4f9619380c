#pragma once

// The two files of the single-instance hand-over in the state folder. ".handle" names the running
// main window (an INI file: section "MainForm", key "Handle", here the window's process id).
// ".files" keeps the package paths that could not be handed to a running window (one a line, each
// ended by CR LF) until a window takes them: a second start whose hand-over was not acknowledged, or
// a window that ends with packages still queued. Writers only append, under an exclusive lock of the
// file; the taker reads and deletes it under the same lock, so no path is ever overwritten or lost.

#include <cstdint>
#include <string>
#include <vector>

// Replaces the file whole. False when it cannot be written.
bool write_handle_file(const std::string& file_name, std::int64_t handle);

// The handle the file holds; 0 when the file, the section or the key is missing.
std::int64_t read_handle_file(const std::string& file_name);

// Deletes the handle file when it still names this handle (a later instance may have written its
// own since).
void remove_own_handle_file(const std::string& file_name, std::int64_t handle);

// Appends one line per path and flushes it to the disk. Throws std::runtime_error naming the file
// when it cannot be written.
void append_handover_files(const std::string& file_name, const std::vector<std::string>& paths);

// Every non-empty line of the file, in order, and the file deleted; nothing when there is no file.
// Throws std::runtime_error naming the file when it exists but cannot be read or deleted: the file
// then stays as it was.
std::vector<std::string> take_handover_files(const std::string& file_name);
