#pragma once

// LAS 2.0 (one line per index step, no wrapping): ~Version, ~Well with every line the standard
// asks for, ~Curve, ~Parameter, ~ASCII. The index is the first curve: the record time in seconds of
// the program's calendar for time files, the depth in metres for depth files (records without a
// depth are left out there). Then one curve per parameter, its key made a legal and unique
// mnemonic, its texts in the description; the file's text values are the parameters of ~Parameter.
// Values that are not finite are written as the null value, one that no real value equals.
// STRT and STOP are the first and last index, STEP a step that joins them in whole steps, or 0
// for an irregular index. Records stay in file order.

#include "export/export_file.h"
#include "export/export_selection.h"
#include "export/text_sink.h"
#include "export/well_location.h"
#include "realtime/compressed/open_realtime_file.h"

#include <optional>

// storage holds the parameter table and the text values; blocks hands the records
// (export/export_file.h), three times: for the header's figures, the step, and the rows.
void write_las(const FileStorage& storage, const RecordBlocks& blocks, IndexKind index,
               const ExportSelection& selection, const std::optional<WellLocation>& location, TextSink& out);
