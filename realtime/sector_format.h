#pragma once

// The sector file: a plain sequence of sectors, each a 3-byte header (kind as a signed byte, payload
// length as a signed 16-bit number, little-endian) followed by its payload. No file header, no
// count of sectors.

#include <cstdint>
#include <optional>

namespace sector {

enum Kind : std::int32_t {
    k_record = 1,         // one full record
    k_params = 2,         // the parameter table the following records refer to
    k_text = 3,           // the named text values
    k_remark = 4,         // one remark
    k_compact_record = 5, // one record with time and values only
};

constexpr std::int32_t k_header_size = 3;
// A payload is 1 to 32767 bytes: the length is signed 16-bit and 0 is refused.
constexpr std::int32_t k_max_payload = 32767;
// The most columns a parameter table can map: a storage holds at most this many parameters.
constexpr std::int32_t k_max_columns = 128;
// time, depth_z, lag_depth, operation, depth_cur and the value count of a record sector.
constexpr std::int32_t k_record_head_size = 18;

// The bytes of a record sector, header included, of a table of this many columns.
constexpr std::int64_t record_sector_size(std::int64_t columns) {
    return k_header_size + k_record_head_size + 4 * columns;
}

// Whether the reader takes a record sector's value as it is: one beyond ±1e20 (compared as a double,
// so the float nearest 1e20, which lies above it, is beyond) or not a number makes every value of its
// record 0.0.
constexpr bool value_taken_as_is(float value) {
    return value <= 1e20 && value >= -1e20;
}

constexpr bool is_known_kind(std::int32_t kind) {
    return kind >= k_record && kind <= k_compact_record;
}

struct Header {
    std::int32_t kind = 0;   // as a signed byte: a byte above 127 is no kind
    std::int32_t length = 0; // of the payload; a length above 32767 reads as negative
};

// The header in the k_header_size bytes at bytes.
inline Header header_of(const unsigned char* bytes) {
    return {static_cast<std::int8_t>(bytes[0]), static_cast<std::int16_t>(bytes[1] | bytes[2] << 8)};
}

// The parameter sector a sector file this system writes starts with, the one table its records fit.
struct FirstTable {
    std::int64_t end = 0; // of its sector
    std::int32_t columns = 0;
    std::int64_t record_size() const { return record_sector_size(columns); }
};

// The first table of a file from its first k_header_size + 1 bytes; none when the file does not start
// with a parameter sector.
inline std::optional<FirstTable> first_table_of(const unsigned char* bytes) {
    const auto header = header_of(bytes);
    if (header.kind != k_params || header.length < 1)
        return std::nullopt;
    return FirstTable{k_header_size + header.length, bytes[k_header_size]};
}

} // namespace sector
