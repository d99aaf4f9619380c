#pragma once

// What an export takes from a realtime file: which parameters, in which order, and which records.

#include "realtime/file_storage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ExportRange {
    std::uint32_t from = 0; // record times from .. to, inclusive, in the program's calendar
    std::uint32_t to = 0xFFFFFFFF;
};

struct ExportSelection {
    std::vector<std::int32_t> params; // storage indices, in the order asked for
    ExportRange range;                // the records taken, in file order

    bool takes(const FileStorageItem& record) const {
        return record.time >= range.from && record.time <= range.to;
    }
    // The record's values of the parameters, in their order, into values (one for each).
    void take_values(const FileStorageItem& record, std::vector<float>& values) const {
        for (std::size_t i = 0; i < params.size(); ++i)
            values[i] = record.values[static_cast<std::size_t>(params[i])];
    }
};

// keys in UTF-8, matched ignoring letter case; none means every parameter in storage order. Throws
// std::invalid_argument naming a key the file does not hold.
ExportSelection select_for_export(const FileStorage& storage, const std::vector<std::string>& keys,
                                  ExportRange range);

// A time in the program's calendar: its count of seconds ("1765432100") or a date with an optional
// time of day ("2026-12-01", "2026-12-01 08:30", "2026-12-01T08:30:15"). Nothing for other texts.
std::optional<std::uint32_t> parse_export_time(std::string_view text);
