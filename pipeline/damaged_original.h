#pragma once

// The bytes of a well file whose reading met damage or gaps, kept before the merge rewrites it: the
// rewrite holds only what could be read, and the original may hold more for someone who knows its
// damage. The copy lies beside the file as "<name>.damaged-<YYYYMMDD-HHMMSS>" (a number added when
// that name is taken), an extension no program of the system reads as realtime data.

#include <string>

// Keeps the file's bytes under a new name beside it and returns that path: a second link to the file
// where the file system has links (the rewrite puts a new file in its place), else a copy. Throws
// FileStorageException naming the file when neither works.
std::string keep_damaged_original(const std::string& path);
