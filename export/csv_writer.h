#pragma once

// CSV (RFC 4180, UTF-8, CR LF line ends): the record's date and time in the program's calendar, its
// raw time, the three depths, the operation, then one column per parameter. The first header row
// names the columns by key, the second gives the texts that name what they hold and their units.
// Values that are not finite are left empty.

#include "export/export_file.h"
#include "export/export_selection.h"
#include "export/text_sink.h"

// storage holds the parameter table; blocks hands the records (export/export_file.h).
void write_csv(const FileStorage& storage, const RecordBlocks& blocks, const ExportSelection& selection,
               TextSink& out);
