#include "realtime/sector_tail.h"

#include "library/io/file_descriptor.h"
#include "library/io/input_mapped_file.h"
#include "realtime/file_storage.h"
#include "realtime/sector_chain.h"
#include "realtime/sector_format.h"

#include <fcntl.h>
#include <limits>
#include <stdexcept>

namespace {

// Doubtful records in a row that the whole read takes back when damage follows them.
constexpr std::int32_t k_most_doubtful_in_a_row = 16;

// Whether every header from at on is a sector's and the last sector ends exactly at end.
bool chains_to_end(lib::io::InputMappedFile& in, std::int64_t at, std::int64_t end) {
    while (end - at >= sector::k_header_size) {
        in.seek(at, 0);
        const auto header = sector::read_header(in);
        if (!sector::is_known_kind(header.kind) || header.length < 1)
            return false;
        at += sector::k_header_size + header.length;
    }
    return at == end;
}

bool trusted_start(lib::io::InputMappedFile& in, std::int64_t at) {
    if (at == 0)
        return true;
    in.seek(at, 0);
    try {
        return sector::count_well_formed_sectors(in, sector::k_sectors_to_resume) ==
               sector::k_sectors_to_resume;
    } catch (const std::runtime_error&) {
        return false; // fewer than five sectors before the end
    }
}

// What one well-formed sector holds for the newest record: a record's time, and whether its values
// are all within range.
struct SectorRecord {
    std::optional<std::uint32_t> time;
    bool plausible = true;
};

SectorRecord record_of(lib::io::InputMappedFile& in, std::int64_t at, sector::Header header,
                       std::int32_t& columns) {
    in.seek(at + sector::k_header_size, 0);
    if (header.kind == sector::k_params) {
        columns = lib::io::read_byte(in);
        return {};
    }
    if (header.kind != sector::k_record && header.kind != sector::k_compact_record)
        return {};
    std::uint32_t time;
    in >> time;
    if (header.kind == sector::k_compact_record)
        return {time}; // its values are taken unchecked
    in.seek(at + sector::k_header_size + sector::k_record_head_size - 1, 0);
    if (lib::io::read_byte(in) != columns)
        return {}; // a gap: no record
    SectorRecord record{time};
    for (std::int32_t i = 0; i < columns; ++i) {
        float value;
        in >> value;
        record.plausible = record.plausible && sector::value_taken_as_is(value);
    }
    return record;
}

// The newest of the records a whole read takes from the sectors from from to end, columns being the
// width of the parameter table in force at from. As that read does: a record sector is a record when
// it is as wide as the table (a gap otherwise), a compact record when its values fill it; a sector
// cut off by the end of the file is passed over; a sector that is not one is damage, after which
// reading goes on where sectors chain again, and records whose values are out of range right before
// the damage are taken back with it (they were most likely read from damaged bytes).
std::optional<std::uint32_t> newest_of_sectors(lib::io::InputMappedFile& in, std::int64_t from,
                                               std::int64_t end, std::int32_t columns) {
    std::optional<std::uint32_t> newest, doubtful; // doubtful: of the doubtful records in a row just read
    std::int32_t doubtful_in_a_row = 0;
    const auto keep = [&](std::optional<std::uint32_t> time) {
        if (time && (!newest || *time > *newest))
            newest = time;
    };
    const auto end_doubtful_run = [&](bool kept) {
        if (kept)
            keep(doubtful);
        doubtful.reset();
        doubtful_in_a_row = 0;
    };
    for (auto at = from; end - at >= sector::k_header_size;) {
        in.seek(at, 0);
        const auto header = sector::read_header(in);
        const auto sector_end = at + sector::k_header_size + header.length;
        if (sector::is_known_kind(header.kind) && header.length >= 1 && sector_end > end)
            break; // cut off by the end of the file: passed over, and nothing follows
        in.seek(at, 0);
        const bool whole = sector::count_well_formed_sectors(in, 1) == 1 &&
                           (header.kind != sector::k_compact_record || header.length == 4 + 4 * columns);
        if (!whole) {
            end_doubtful_run(false);
            const auto resumed = sector::where_sectors_chain(in, at + 1, end);
            if (!resumed)
                break;
            at = *resumed;
            continue;
        }
        const auto record = record_of(in, at, header, columns);
        at = sector_end;
        if (!record.plausible) {
            if (!doubtful || *record.time > *doubtful)
                doubtful = record.time;
            if (++doubtful_in_a_row >= k_most_doubtful_in_a_row)
                end_doubtful_run(true);
            continue;
        }
        end_doubtful_run(true);
        keep(record.time);
    }
    end_doubtful_run(true);
    return newest;
}

} // namespace

std::optional<std::int64_t> sector_boundary_near_end(lib::io::InputMappedFile& in, std::int64_t from,
                                                     std::int64_t end) {
    for (auto at = std::max<std::int64_t>(from, 0); end - at >= sector::k_header_size; ++at) {
        if (trusted_start(in, at) && chains_to_end(in, at, end))
            return at;
    }
    return std::nullopt;
}

std::optional<std::int64_t> read_newest_sectors(FileStorage& storage, const std::string& path,
                                                std::int64_t tail_bytes) {
    lib::io::InputMappedFile in;
    in.open(path, !FileStorage::locking_disabled(path));
    in.seek(0, 1);
    const auto end = in.tell();
    if (end <= tail_bytes) {
        in.close();
        storage.read_sectors(path);
        storage.sector_format = true;
        return 0;
    }
    in.seek(0, 0);
    const auto table = sector::read_header(in);
    const std::int64_t table_end = sector::k_header_size + table.length;
    const bool has_table = table.kind == sector::k_params && table.length >= 1 && table_end <= end;
    const auto boundary =
        sector_boundary_near_end(in, std::max(end - tail_bytes, has_table ? table_end : 0), end);
    in.close();
    if (has_table)
        storage.read_sector_range(path, 0, table_end);
    if (boundary)
        storage.read_sector_range(path, *boundary, end);
    storage.sector_format = true;
    return boundary;
}

std::optional<std::uint32_t> newest_record_time(const std::string& path, std::int64_t tail_bytes,
                                                std::int64_t most_bytes) {
    try {
        unsigned char start[sector::k_header_size + 1] = {};
        {
            lib::io::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
            if (!fd.is_open() ||
                lib::io::read_fully_at(fd.get(), start, sizeof start, 0).done != sizeof start)
                return std::nullopt;
        }
        // A file that does not start with a table is read from its start, no table in force.
        const auto table = sector::first_table_of(start).value_or(sector::FirstTable{});
        lib::io::InputMappedFile in;
        in.open(path, false);
        in.seek(0, 1);
        const auto end = in.tell();
        for (auto bytes = tail_bytes;; bytes = std::min(2 * bytes, most_bytes)) {
            // Within reach of the start, the start is the way in; else the table in force is the
            // file's first until another is met.
            const bool whole = end <= bytes || table.end >= end - bytes;
            const auto from = whole ? table.end : sector::where_sectors_chain(in, end - bytes, end);
            if (from) {
                if (const auto newest = newest_of_sectors(in, *from, end, table.columns))
                    return newest;
            }
            if (whole || bytes >= most_bytes)
                return std::nullopt;
        }
    } catch (const std::runtime_error&) {
        return std::nullopt; // cut short or gone meanwhile
    }
}

std::optional<std::int64_t> trailing_texts_start(const std::string& path, std::int64_t tail_bytes) {
    try {
        lib::io::InputMappedFile in;
        in.open(path, false);
        in.seek(0, 1);
        const auto end = in.tell();
        const auto boundary = sector_boundary_near_end(in, std::max<std::int64_t>(end - tail_bytes, 0), end);
        if (!boundary)
            return std::nullopt;
        std::optional<std::int64_t> texts_start;
        for (auto at = *boundary; at < end;) {
            in.seek(at, 0);
            const auto header = sector::read_header(in);
            at += sector::k_header_size + header.length;
            if (header.kind != sector::k_text)
                texts_start = at;
        }
        return texts_start;
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}
