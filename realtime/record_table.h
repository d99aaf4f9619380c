#pragma once

// The records of a realtime data file side by side in one block, and their values in a second block
// of width floats per record. Growing either block moves it without copying once it is large (the
// allocator remaps its pages), so a file of a million records is read without a second copy of its
// values ever being held.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

// One record.
struct FileStorageItem {
    std::uint32_t time = 0; // as the station wrote it; the only ordering key, compared unsigned
    float depth_z = 0.0f;   // bottom-hole depth
    float depth_cur = 0.0f; // current depth
    float lag_depth = 0.0f; // lag-corrected depth
    std::uint8_t operation = 0;
    // One value per storage parameter, in parameter order; the storage holds them.
    std::span<const float> values;
};

class RecordTable {
public:
    RecordTable() = default;
    RecordTable(const RecordTable&) = delete;
    RecordTable& operator=(const RecordTable&) = delete;
    ~RecordTable();

    std::int32_t count() const { return used; }
    std::int32_t width() const { return stride; }

    FileStorageItem& item(std::int32_t index) { return items[index]; }
    const FileStorageItem& item(std::int32_t index) const { return items[index]; }
    std::span<float> values(std::int32_t index) {
        return {cells + static_cast<std::size_t>(index) * stride, static_cast<std::size_t>(stride)};
    }

    // Appends a record with the time, depths and operation of fields and width values of 0.0.
    std::int32_t append(const FileStorageItem& fields) {
        if (used == capacity) {
            grow();
        }
        const auto row = values(used);
        std::fill(row.begin(), row.end(), 0.0f);
        FileStorageItem& item = items[used];
        item = fields;
        item.values = row;
        return used++;
    }

    // Keeps, from record first on, only the records keep(item) accepts, in their order.
    template <class Keep> void keep_from(std::int32_t first, Keep keep) {
        std::int32_t kept = std::max(first, 0);
        for (std::int32_t index = kept; index < used; ++index) {
            if (!keep(std::as_const(items[index]))) {
                continue;
            }
            if (kept != index) {
                const auto row = values(kept);
                const auto from = values(index);
                std::copy(from.begin(), from.end(), row.begin());
                items[kept] = items[index];
                items[kept].values = row;
            }
            ++kept;
        }
        used = std::min(used, kept);
    }

    // Makes room for this many records in all, so that appending up to them moves nothing.
    void reserve(std::int64_t records);
    // Gives every record new_width values, the added ones 0.0; new_width is not below width.
    void widen(std::int32_t new_width);
    // Drops the values of every record from index new_width on; new_width is not above width.
    void narrow(std::int32_t new_width);
    // Drops the records from index records on.
    void truncate(std::int32_t records) { used = std::clamp(records, 0, used); }
    // Drops every record, then makes records new ones with all fields and values 0.
    void reset(std::int32_t records);
    // Drops every record and the values' width, and gives the memory back.
    void clear();
    // Asks for 2 MB pages for the memory taken from now on: a table of hundreds of megabytes is then
    // filled with a fault per 2 MB instead of per 4 KB and read with far fewer address lookups. Only
    // for a table that is read whole and then only read: a full rewrite of a 300 MB well that used
    // them peaked at 584 MB instead of 383 MB.
    void use_large_pages() { large_pages = true; }

private:
    // Makes room for more records; throws std::length_error when the count would not fit in int32.
    void grow();
    // Points every record's values at its row, after the values have moved.
    void bind_values();

    FileStorageItem* items = nullptr;
    float* cells = nullptr;
    std::int32_t used = 0;
    std::int32_t capacity = 0;
    std::int32_t stride = 0;
    bool large_pages = false;
};
