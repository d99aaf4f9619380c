#pragma once

// LAS 2.0 (one line per index step, no wrapping): ~Version, ~Well, ~Curve, ~Parameter, ~ASCII. The
// index is the first curve: the record time in seconds of the program's calendar for time files,
// the depth in metres for depth files. Then one curve per parameter, its key made a legal and unique
// mnemonic, its texts in the description; the file's text values are the parameters of ~Parameter.
// Values that are not finite are written as the null value. Records stay in file order.

#include "export/export_selection.h"
#include "export/open_realtime_file.h"
#include "export/text_sink.h"
#include "export/well_location.h"

#include <optional>

inline constexpr float k_las_null = -999.25f;

void write_las(const FileStorage& storage, IndexKind index, const ExportSelection& selection,
               const std::optional<WellLocation>& location, TextSink& out);
