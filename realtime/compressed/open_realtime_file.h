#pragma once

// Opening any realtime file the core reads, whatever its form: a sector file (".realtim",
// ".realdep", ".reallag", ".rtm"), the compressed single-stream form (a "*.compr1" file, or any file
// that starts with the "CREGFILE" header) or a group of split column files (named by its base
// "X.realtim" or by any of its pieces "X.realtim.params", ...). The one opener of every form: the
// viewer and the exporter open files only through here. It sits in the compressed layer because it
// needs the loaders of both compressed forms, which the layer of the sector file lies below.

#include "realtime/file_kinds.h"
#include "realtime/file_storage.h"

#include <memory>
#include <string>
#include <vector>

// The value of a record on the index of its file.
double index_value(const FileStorageItem& record, IndexKind index);

struct OpenedFile {
    std::unique_ptr<FileStorage> storage;
    IndexKind index = IndexKind::time;
    // What went wrong while reading, in UTF-8: the reader's warnings about damage, the error that
    // stopped it when what it had read before is kept, and for a damaged sector file how many
    // records were read and how many bytes passed over.
    std::vector<std::string> warnings;
    // The files it was read from.
    std::vector<std::string> sources;
};

// Throws FileStorageException naming the file when nothing of it could be read (missing, locked,
// not a regular file, not a realtime file, or no sector of it readable). A file of 0 bytes is a
// file without data. Damage after which the reader kept something is no error: it is in warnings.
OpenedFile open_realtime_file(const std::string& path);

// The index kind of a realtime file by the extension of its name, or of the name its compressed
// form or split piece stands for ("X.realdep.newcompr1" is a depth file); time for other names.
IndexKind index_kind_of(const std::string& path);
