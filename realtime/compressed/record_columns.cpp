/*
 * Helpers shared by both compressed loaders. They read a parameter descriptor, size the record
 * sectors a decoded file will take, make records from a time column, and provide ValueColumns.
 * ValueColumns buffers up to 16 decoded value columns and then writes them into each record's
 * value row in one pass. next hands out one buffer per parameter and flushes when the group is
 * full; flush must be called once after the last column.
 */
#include "realtime/compressed/record_columns.h"

#include "realtime/sector_format.h"

#include <algorithm>

FileStorageParam read_compressed_param(lib::io::BinaryInputStream& in) {
    FileStorageParam param;
    in >> param.texts[0] >> param.texts[1] >> param.texts[2] >> param.key >> param.low >> param.high;
    return param;
}

std::uint64_t record_sector_bytes(std::uint64_t records, std::int32_t params) {
    // Each record takes one sector: a header, a record head and 4 bytes per float value, all
    // computed in 64 bits.
    return records *
           (sector::k_header_size + sector::k_record_head_size + 4 * static_cast<std::uint64_t>(params));
}

void make_records(FileStorage& storage, std::span<const std::uint32_t> times) {
    storage.reset_records(static_cast<std::int32_t>(times.size()));
    for (std::size_t k = 0; k < times.size(); ++k) {
        storage.record(static_cast<std::int32_t>(k))->time = times[k];
    }
}

ValueColumns::ValueColumns(FileStorage& storage, std::size_t records)
    : storage(storage), records(records),
      group(records * std::min<std::size_t>(k_group, static_cast<std::size_t>(storage.param_count()))) {}

std::span<float> ValueColumns::next() {
    if (filled == k_group) {
        flush();
    }
    return std::span<float>(group).subspan(filled++ * records, records);
}

void ValueColumns::flush() {
    if (filled == 0) {
        return;
    }
    for (std::size_t k = 0; k < records; ++k) {
        // The group's columns land at offset first of the row, after the parameters written by
        // earlier flushes.
        float* row = storage.values(static_cast<std::int32_t>(k)).data() + first;
        for (std::size_t column = 0; column < filled; ++column) {
            row[column] = group[column * records + k];
        }
    }
    first += filled;
    filled = 0;
}
