#pragma once

// The split column files of a realtime data file B (B.params, B.values, B.text, B.time,
// B.depth_z, B.depth_cur, B.lag_depth, B.operation), as a ".compr_rt" package carries them.
// docs/formats/split_files.md describes the pieces.

#include "realtime/compressed/record_columns.h"
#include "realtime/file_storage.h"

#include <string>

// Reads the pieces of base into the storage, each mapped and locked while it is read. Throws
// FileStorageException naming the piece for a column that disagrees with the record count, and
// the file's errors for a piece that is missing, empty or ends early. check (when given) is asked
// before the records are made, and what it throws ends the reading.
void load_split_files(FileStorage& storage, const std::string& base, const RecordBytesCheck& check = {});
