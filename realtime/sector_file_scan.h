#pragma once

// Reading a sector file once, in blocks, to learn whether it is laid out as this system writes it
// (one parameter sector, record sectors of that table's width, then text sectors) with records that
// read back exactly as they lie on disk. Such a file can be merged into without holding its records
// in memory, as one the well-file index vouches for, although the index has no entry for it (a well
// written before the index, an index lost, a file copied in).

#include "realtime/sector_file_append.h"

#include <cstdint>
#include <optional>
#include <string>

struct ScannedSectorFile {
    RecordSectors sectors;
    std::string params;             // the parameter sector's bytes, header included
    std::uint32_t largest_time = 0; // of its records; 0 when it has none
    bool in_time_order = true;      // no record's time is below the one before it
};

// The file at path as above; none when it is not laid out so, a record holds a value the reader would
// not take as it is (beyond ±1e20 or not a number), or it cannot be read. The text sectors after the
// records are not looked at (read_parameters_and_texts checks them).
std::optional<ScannedSectorFile> scan_sector_file(const std::string& path);
