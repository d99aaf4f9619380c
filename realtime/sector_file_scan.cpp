/*
 * Reads a sector file once to learn whether it can be merged into without holding its records: it
 * takes the first parameter sector as the table, then reads record sectors a block at a time,
 * checks each with plain_record, and stops at the first sector that is not one, taking it as where
 * the text sectors begin. Along the way it keeps the largest record time and whether times never
 * fall.
 */
#include "realtime/sector_file_scan.h"

#include "library/io/file_descriptor.h"
#include "realtime/sector_format.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr std::int64_t k_block_bytes = 1 << 20;

// Whether sector is a record sector of the table's width that the reader takes as it is.
bool plain_record(const unsigned char* sector, const sector::FirstTable& table) {
    // The last byte of the record head holds the value count; the values follow it, 4 bytes each.
    constexpr auto count_at = sector::k_header_size + sector::k_record_head_size - 1;
    const auto header = sector::header_of(sector);
    const auto columns = table.columns;
    if (header.kind != sector::k_record || header.length != table.record_size() - sector::k_header_size ||
        sector[count_at] != columns)
        return false;
    for (std::int32_t i = 0; i < columns; ++i) {
        float value;
        std::memcpy(&value, sector + count_at + 1 + 4 * i, sizeof value);
        if (!sector::value_taken_as_is(value))
            return false;
    }
    return true;
}

} // namespace

std::optional<ScannedSectorFile> scan_sector_file(const std::string& path) {
    const lib::io::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    unsigned char head[sector::k_header_size + 1];
    // The header and one more byte, which is the first table's column count.
    if (!fd.is_open() || fstat(fd.get(), &status) != 0 ||
        lib::io::read_all_at(fd.get(), head, sizeof head, 0) != 0)
        return std::nullopt;
    const auto table = sector::first_table_of(head);
    if (!table || table->columns > sector::k_max_columns)
        return std::nullopt;

    ScannedSectorFile scanned;
    auto& sectors = scanned.sectors;
    sectors.params_end = table->end;
    sectors.record_size = table->record_size();
    scanned.params.resize(static_cast<std::size_t>(sectors.params_end));
    if (lib::io::read_all_at(fd.get(), scanned.params.data(), scanned.params.size(), 0) != 0)
        return std::nullopt;

    // For example, 10 columns give 61-byte records and 17189 records to a 1 MiB block.
    const auto per_block = std::max<std::int64_t>(1, k_block_bytes / sectors.record_size);
    std::vector<unsigned char> block;
    std::int64_t at = sectors.params_end;
    for (bool more = true; more;) {
        // Only whole records that remain are read, so a short last block ends the loop after it.
        const auto count = std::min(per_block, (status.st_size - at) / sectors.record_size);
        block.resize(static_cast<std::size_t>(count * sectors.record_size));
        if (lib::io::read_all_at(fd.get(), block.data(), block.size(), at) != 0)
            return std::nullopt;
        more = count == per_block;
        for (std::int64_t i = 0; i < count; ++i, at += sectors.record_size) {
            const auto* record = block.data() + i * sectors.record_size;
            if (!plain_record(record, *table)) {
                // A sector marked as a record that is not plain makes the whole file unfit; a
                // sector of any other kind ends the records.
                if (record[0] == sector::k_record)
                    return std::nullopt;
                more = false;
                break;
            }
            std::uint32_t time;
            std::memcpy(&time, record + sector::k_header_size, sizeof time);
            scanned.in_time_order = scanned.in_time_order && time >= scanned.largest_time;
            scanned.largest_time = std::max(scanned.largest_time, time);
        }
    }
    // The end of the last plain record, which is the offset of the sector that ended the scan.
    sectors.records_end = at;
    return scanned;
}
