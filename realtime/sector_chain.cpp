#include "realtime/sector_chain.h"

#include "library/io/binary_stream.h"
#include "library/io/input_mapped_file.h"
#include "realtime/sector_format.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

// The payload's only 0 byte is its last, from offset from on.
bool ends_with_its_only_zero(const std::string& payload, std::size_t from) {
    return payload.size() > from && payload.back() == '\0' &&
           std::find(payload.begin() + static_cast<std::ptrdiff_t>(from), payload.end() - 1, '\0') ==
               payload.end() - 1;
}

// Moves over the rest of a payload, reading its last byte, so that a payload that runs past the end
// of the stream throws.
void pass_rest(lib::io::BinaryInputStream& in, std::int32_t rest) {
    if (rest > 0) {
        in.skip(static_cast<std::uint32_t>(rest - 1));
        lib::io::read_byte(in);
    }
}

// Whether the sector's payload, at the stream's position, has the shape of its kind; the stream is
// then at the payload's end. Throws the stream's error when the payload runs past its end.
bool payload_has_its_shape(lib::io::BinaryInputStream& in, std::int32_t kind, std::int32_t length) {
    std::string payload;
    switch (kind) {
    case sector::k_record: {
        if (length < sector::k_record_head_size) {
            return false;
        }
        in.skip(sector::k_record_head_size - 1);
        const auto count = lib::io::read_byte(in);
        pass_rest(in, length - sector::k_record_head_size);
        return length == sector::k_record_head_size + 4 * count;
    }
    case sector::k_params: {
        const auto columns = lib::io::read_byte(in);
        pass_rest(in, length - 1);
        return columns <= sector::k_max_columns;
    }
    case sector::k_text:
    case sector::k_remark:
        payload.resize(static_cast<std::size_t>(length));
        in.read(payload.data(), static_cast<std::uint32_t>(length));
        return ends_with_its_only_zero(payload, kind == sector::k_text ? 0 : 8);
    default:
        pass_rest(in, length);
        return length % 4 == 0;
    }
}

bool payload_is_well_formed(lib::io::BinaryInputStream& in, std::int32_t kind, std::int32_t length) {
    try {
        return payload_has_its_shape(in, kind, length);
    } catch (const lib::io::FileChangedWhileRead&) {
        throw; // the file is read anew from its start
    } catch (const std::runtime_error&) {
        return false; // the payload runs past the end: no sector
    }
}

} // namespace

namespace sector {

std::int32_t count_well_formed_sectors(lib::io::BinaryInputStream& in, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) {
        const auto [kind, length] = read_header(in);
        if (!is_known_kind(kind) || length < 1 || !payload_is_well_formed(in, kind, length)) {
            return i;
        }
    }
    return n;
}

namespace {

// Whether the sectors from at on, as their headers measure them, end exactly at end.
bool sectors_end_at(lib::io::InputMappedFile& in, std::int64_t at, std::int64_t end) {
    while (end - at >= k_header_size) {
        in.seek(at, 0);
        at += k_header_size + read_header(in).length;
    }
    return at == end;
}

} // namespace

std::optional<std::int64_t> where_sectors_chain(lib::io::InputMappedFile& in, std::int64_t from,
                                                std::int64_t end) {
    for (auto at = std::max<std::int64_t>(from, 0); end - at >= k_header_size; ++at) {
        in.seek(at, 0);
        at = in.skip_zeros(end - k_header_size);
        try {
            if (count_well_formed_sectors(in, k_sectors_to_resume) == k_sectors_to_resume)
                return at;
        } catch (const lib::io::FileChangedWhileRead&) {
            throw; // the file is read anew from its start
        } catch (const std::runtime_error&) {
            // The chain ran into the end of the file at a sector's header.
            if (sectors_end_at(in, at, end))
                return at;
        }
    }
    return std::nullopt;
}

} // namespace sector
