#pragma once

// One export of a realtime file already opened, as the exporter and the viewer's menu make it.

#include "export/export_selection.h"
#include "realtime/compressed/open_realtime_file.h"

#include <functional>
#include <string>
#include <vector>

enum class ExportFormat { las, csv };

struct ExportRequest {
    ExportFormat format = ExportFormat::las;
    std::vector<std::string> keys; // UTF-8; empty: every parameter
    ExportRange range;
    // The data folder, to name the well and the area of a file kept in its layout; may be empty.
    std::string data_folder;
};

// Writes the export to output ("-": standard output). A file output is replaced only by a whole
// export: when the export fails the old output stays as it was. Throws std::invalid_argument for a
// key the file lacks, and std::runtime_error naming the output when it is a file the export was
// read from (by any name or link) or cannot be written.
void export_file(const OpenedFile& opened, const std::string& source, const ExportRequest& request,
                 const std::string& output);

// The records of an export handed over a block at a time in file order: blocks(take) calls take
// with each block in turn. A storage that holds every record is one block.
using RecordBlocks = std::function<void(const std::function<void(const FileStorage& block)>& take)>;

// export_file of a file whose records are not all held (the viewer's, read from the file a block at
// a time): opened holds the parameter table, the text values and the sources, blocks hands the
// records. Writes the bytes export_file writes of the same records.
void export_file(const OpenedFile& opened, const RecordBlocks& blocks, const std::string& source,
                 const ExportRequest& request, const std::string& output);

// The format an output name asks for: ".csv" gives CSV, anything else LAS.
ExportFormat format_of_output(const std::string& output);
