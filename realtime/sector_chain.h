#pragma once

// Whether bytes of a sector file read as a chain of sectors: the test that finds where reading can go
// on after damage, and that tells a sector's start from a place inside its payload. A sector in a
// chain is well-formed when its header is (kind 1 to 5, length at least 1) and its payload has the
// shape its kind gives it:
//   record          18 + 4·N bytes, N being its value count (the payload's byte 17);
//   parameter table a column count of at most 128 first;
//   text            lines ending in the one 0 byte of the payload;
//   remark          time and depth, then a text ending in the one 0 byte after them;
//   compact record  time, then whole float32 values.
// Random bytes pass this test for five sectors in a row far more rarely than they pass a test of the
// headers alone, whose record and text sectors they often mimic.

#include <cstdint>

#include "library/io/binary_stream.h"
#include "realtime/sector_format.h"

#include <optional>

namespace lib::io {
class InputMappedFile;
}

namespace sector {

// How many of up to n sectors chained from the stream's position are well-formed; the stream is
// left somewhere after the last one tested. A sector whose payload runs past the end of the stream
// is not well-formed; a chain that reaches the end exactly and asks for a header after it raises
// the stream's end-of-file error.
std::int32_t count_well_formed_sectors(lib::io::BinaryInputStream& in, std::int32_t n);

// The header at the stream's position; throws the stream's end-of-file error when it is cut off.
template <std::derived_from<lib::io::BinaryInputStream> Stream> Header read_header(Stream& in) {
    unsigned char bytes[k_header_size];
    in.read(bytes, sizeof bytes);
    return header_of(bytes);
}

// After damage, reading resumes where this many well-formed sectors follow each other.
constexpr std::int32_t k_sectors_to_resume = 5;

// The first place at or after from where reading resumes after damage: k_sectors_to_resume
// well-formed sectors in a row, or fewer whose last ends exactly at end, so that damage within the
// last sectors of a file keeps the sectors after it; none before end. No sector starts with a 0 byte,
// so a run of them (a hole the file system left) is passed over at once.
std::optional<std::int64_t> where_sectors_chain(lib::io::InputMappedFile& in, std::int64_t from,
                                                std::int64_t end);

} // namespace sector
