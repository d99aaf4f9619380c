#pragma once

// The bytes of a well file whose reading met damage or gaps, kept before the merge rewrites it: the
// rewrite holds only what could be read, and the original may hold more for someone who knows its
// damage. The copy lies beside the file as "<name>.damaged-<YYYYMMDD-HHMMSS>" (a number added when
// that name is taken), an extension no program of the system reads as realtime data.

#include <string>
#include <string_view>

// What follows a well file's name in the names of its kept originals.
inline constexpr std::string_view k_damaged_original_mark = ".damaged-";

// Keeps the file's bytes under a new name beside it and returns that path: a second link to the file
// where the file system has links (the rewrite puts a new file in its place), else a copy. A kept
// original that already holds these bytes (a run that failed or was killed before the rewrite kept
// it) is kept once: its path is returned and nothing is made. Throws FileStorageException naming the
// file and the failing call's own error when neither works; a copy that failed leaves nothing.
std::string keep_damaged_original(const std::string& path);
