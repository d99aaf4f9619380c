#pragma once

// A long sector file shown newest first: its last hours are read from the end of the file and drawn
// at once, while the whole file is read behind them. A station writes a record every few seconds,
// so the last megabyte holds an hour or more of drilling whatever the size of the file: more records
// than the plot is pixels high, read in a fraction of the time of more.

#include "viewer/model/realtime_document.h"

#include <cstdint>
#include <memory>
#include <string>

// The bytes at the end of a file whose records are shown first.
constexpr std::int64_t k_newest_bytes = 1 << 20;

// Whether the file at path is shown newest first: a sector file (".realtim", ".realdep", ".reallag",
// ".rtm") longer than twice k_newest_bytes; a shorter one is read whole at once.
bool shows_newest_first(const std::string& path);

// The newest records of the sector file at path: its parameter table and every sector from a record
// boundary in its last k_newest_bytes on. Null when no boundary was found there (damage in the last
// sectors, a file being cut short), or the file could not be read: then only the whole read shows
// it.
std::shared_ptr<const RealtimeDocument> read_newest_records(const std::string& path);
