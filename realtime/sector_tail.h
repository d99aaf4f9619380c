#pragma once

// The newest part of a sector file, found without reading the file from its start. A sector file
// has no index, so the way in near its end is the test the damage search resumes by: a place from
// which at least five well-formed sector headers follow each other. For the sectors read into a
// storage it must hold further, with every header after it, up to exactly the end of the file: the
// last sectors of a file then decode as a read from the start decodes them (the start of the file,
// the first sector, needs no five). The newest record time alone goes on past damage and a torn end
// as a whole read does.

#include <cstdint>
#include <optional>
#include <string>

class FileStorage;
namespace lib::io {
class InputMappedFile;
}

// The first sector boundary at or after from from which the headers chain to end, the size of the
// file in is open on; none when there is none before end. Reads only the bytes from from on.
std::optional<std::int64_t> sector_boundary_near_end(lib::io::InputMappedFile& in, std::int64_t from,
                                                     std::int64_t end);

// Reads into the empty storage the first sector of the sector file path when it is a parameter table,
// then every sector from the boundary found in its last tail_bytes on: its newest records, remarks
// and text values, decoded as a whole read decodes them when that table is still the one in force.
// Returns the boundary; none, having read only the table, when none is found there. A file of at
// most tail_bytes is read whole (boundary 0). Locks as FileStorage::open does; throws its errors.
std::optional<std::int64_t> read_newest_sectors(FileStorage& storage, const std::string& path,
                                                std::int64_t tail_bytes);

// The largest time of the records nearest the end of the sector file path, as a whole read takes
// them: record sectors as wide as the parameter table in force (the first of the file, or one met on
// the way) and compact records; a sector cut off by the end of the file (a torn write) is passed
// over, and damage up to where sectors chain again. Looks at the last tail_bytes, and while they
// hold no record (long text values at the end) at twice as many, up to most_bytes; a file within
// reach is read from its start. Reads those bytes and the first four of the file, nothing more, and
// takes no lock (a file being appended to reads as it was or with the new records). None when the
// file cannot be read or holds no record there.
std::optional<std::uint32_t> newest_record_time(const std::string& path, std::int64_t tail_bytes,
                                                std::int64_t most_bytes);

// Where the text sectors that end the sector file path begin, found from the boundary in its last
// tail_bytes: the end of the last sector of another kind, or the end of the file when it does not
// end with text sectors. None when no boundary is found there, or the texts reach back past it.
std::optional<std::int64_t> trailing_texts_start(const std::string& path, std::int64_t tail_bytes);
