#pragma once

// The compressed single-stream form ("CREGFILE") of a realtime data file, read into a storage:
// the content of a ".newcompr1" rzip entry and of a "*.compr1" file from a 7-Zip package.
// docs/formats/single_stream.md describes the layout.

#include "realtime/compressed/record_columns.h"
#include "realtime/file_storage.h"

#include <string>

namespace lib::io {
class BinaryInputStream;
}

// Replaces the content of the storage by the form read from the stream. Throws
// FileStorageException for a wrong header or version and for damaged columns, and the stream's
// errors when it ends early; check (when given) is asked before the records are made, and what it
// throws ends the reading.
void load_after_decompressing(FileStorage& storage, lib::io::BinaryInputStream& in,
                              const RecordBytesCheck& check = {});

// The same from a file, mapped while it is read: the messages of damaged columns name it, and a
// file that is missing or empty throws the file's errors.
void load_compressed_file(FileStorage& storage, const std::string& path, const RecordBytesCheck& check = {});
