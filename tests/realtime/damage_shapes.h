#pragma once

// A well file of a few thousand records laid out byte by byte, and the shapes of damage a failing
// disk or a bad copy leaves in it: random blocks, zeros, a cut tail, a duplicated stretch, two files
// run together. Each damaged file knows which records the damage left untouched (those a reader must
// still give, exactly) and which times, keys and text lines are the file's own (nothing else may be
// read from it).

#include "tests/realtime/sector_bytes.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace damage_shapes {

struct Record {
    std::int64_t start = 0; // of its sector, in the undamaged file
    std::int64_t end = 0;
    std::uint32_t time = 0;
    std::vector<float> values; // by parameter, in the order the keys were first met
    std::int32_t table = 0;    // the parameter table in force for it
};

struct Span {
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool touched_by(std::int64_t from, std::int64_t to) const { return from < end && to > start; }
};

struct WellFile {
    std::string bytes;
    std::vector<Record> records;
    std::vector<Span> tables;
    std::vector<Span> texts;
    std::vector<std::string> keys;
    std::vector<std::string> text_lines;
};

inline float value_of(std::uint32_t time, std::int32_t param) {
    return static_cast<float>(time % 997) * 0.5f + static_cast<float>(param);
}

inline void add_text(WellFile& file, SectorBytes& bytes, const std::string& line) {
    file.text_lines.push_back(line);
    const auto start = static_cast<std::int64_t>(bytes.bytes.size());
    bytes.text(line + "\r\n");
    file.texts.push_back({start, static_cast<std::int64_t>(bytes.bytes.size())});
}

// first_time on, 5 s apart: a table of eight parameters and `records` records, a text sector and a
// remark among them, and a text sector after them; a second table that reorders the parameters and
// adds a ninth, as many records again, and a last text sector.
inline WellFile well_file(std::int32_t records, std::uint32_t first_time = 1'000'000) {
    WellFile file;
    SectorBytes bytes;
    for (int p = 0; p < 9; ++p) {
        file.keys.push_back("p" + std::to_string(p));
    }
    const std::vector<std::vector<int>> tables = {{0, 1, 2, 3, 4, 5, 6, 7}, {8, 7, 6, 5, 4, 3, 2, 1, 0}};
    auto time = first_time;
    for (std::int32_t t = 0; t < 2; ++t) {
        std::vector<std::string> keys;
        for (int p : tables[t]) {
            keys.push_back(file.keys[p]);
        }
        const auto table_start = static_cast<std::int64_t>(bytes.bytes.size());
        bytes.params(keys);
        file.tables.push_back({table_start, static_cast<std::int64_t>(bytes.bytes.size())});
        for (std::int32_t r = 0; r < records; ++r, time += 5) {
            if (t == 0 && r == records / 3) {
                add_text(file, bytes, "trip=" + std::string(200, 'a'));
                bytes.remark(time, 12.5f, "bit change");
            }
            std::vector<float> columns;
            Record record{static_cast<std::int64_t>(bytes.bytes.size()), 0, time, std::vector<float>(9, 0.0f),
                          t};
            for (int p : tables[t]) {
                columns.push_back(value_of(time, p));
                record.values[p] = value_of(time, p);
            }
            bytes.record(time, columns);
            record.end = static_cast<std::int64_t>(bytes.bytes.size());
            file.records.push_back(std::move(record));
        }
        add_text(file, bytes,
                 "trip" + std::to_string(t) + "=" + std::string(200, static_cast<char>('b' + t)));
    }
    file.bytes = std::move(bytes.bytes);
    return file;
}

// A well file with damage, and what a reader must make of it.
struct DamagedFile {
    std::string bytes;
    std::vector<Record> untouched;     // must be read, exactly
    std::set<std::uint32_t> own_times; // the only times a record read may have
};

struct Shape {
    std::string name;
    std::function<DamagedFile(const WellFile&)> make;
};

// The records whose sectors, and the tables they are read by, lie outside every stretch.
inline std::vector<Record> untouched_by(const WellFile& file,
                                        const std::vector<std::pair<std::int64_t, std::int64_t>>& stretches) {
    std::vector<Record> kept;
    for (const auto& record : file.records) {
        const Span own{record.start, record.end};
        const bool touched = std::any_of(stretches.begin(), stretches.end(), [&](const auto& stretch) {
            return own.touched_by(stretch.first, stretch.second) ||
                   file.tables[record.table].touched_by(stretch.first, stretch.second);
        });
        if (!touched) {
            kept.push_back(record);
        }
    }
    return kept;
}

inline std::set<std::uint32_t> times_of(const WellFile& file) {
    std::set<std::uint32_t> times;
    for (const auto& record : file.records) {
        times.insert(record.time);
    }
    return times;
}

// Overwrites each stretch with bytes from fill.
inline DamagedFile overwritten(const WellFile& file,
                               const std::vector<std::pair<std::int64_t, std::int64_t>>& stretches,
                               const std::function<char()>& fill) {
    DamagedFile damaged{file.bytes, untouched_by(file, stretches), times_of(file)};
    for (const auto& [from, to] : stretches) {
        for (auto at = from; at < to && at < static_cast<std::int64_t>(damaged.bytes.size()); ++at) {
            damaged.bytes[static_cast<std::size_t>(at)] = fill();
        }
    }
    return damaged;
}

inline std::function<char()> random_bytes(std::uint32_t seed) {
    return [random = std::mt19937(seed)]() mutable { return static_cast<char>(random() & 0xFF); };
}

// count blocks of size random bytes at places the seed chooses, apart from each other.
inline Shape random_blocks(std::int32_t count, std::int64_t size, std::uint32_t seed) {
    return {"random" + std::to_string(count) + "x" + std::to_string(size) + "seed" + std::to_string(seed),
            [=](const WellFile& file) {
                std::mt19937 random(seed);
                // The last block ends well before the end, so that sectors enough follow it.
                const auto stride = (static_cast<std::int64_t>(file.bytes.size()) - 1000) / count;
                std::vector<std::pair<std::int64_t, std::int64_t>> stretches;
                for (std::int32_t i = 0; i < count; ++i) {
                    const auto from = i * stride + static_cast<std::int64_t>(random() % (stride - size));
                    stretches.emplace_back(from, from + size);
                }
                return overwritten(file, stretches, random_bytes(seed * 7919u));
            }};
}

// size random bytes (or zeros) from offset into the payload of the sector that starts at start.
inline Shape block_inside(std::string name, std::function<std::int64_t(const WellFile&)> start,
                          std::int64_t offset, std::int64_t size, bool zeros = false) {
    return {std::move(name), [=](const WellFile& file) {
                const auto from = start(file) + 3 + offset;
                return overwritten(file, {{from, from + size}},
                                   zeros ? std::function<char()>([] { return '\0'; }) : random_bytes(99));
            }};
}

inline std::vector<Shape> shapes() {
    std::vector<Shape> all;
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        all.push_back(random_blocks(4, 4096, seed));
    }
    for (const std::int64_t size : {64, 300, 1000, 20000}) {
        for (std::uint32_t seed = 100; seed < 104; ++seed) {
            all.push_back(random_blocks(3, size, seed));
        }
    }
    const auto record_start = [](std::int32_t index) {
        return [=](const WellFile& file) { return file.records[static_cast<std::size_t>(index)].start; };
    };
    for (const std::int64_t offset : {0, 1, 4, 17, 18, 40}) {
        all.push_back(
            block_inside("insideRecordAt" + std::to_string(offset), record_start(700), offset, 4096));
    }
    all.push_back(block_inside(
        "insideSecondTable", [](const WellFile& file) { return file.tables[1].start; }, 20, 4096));
    all.push_back(block_inside(
        "insideText", [](const WellFile& file) { return file.texts[0].start; }, 60, 4096));
    all.push_back(block_inside("zerosInsideRecord", record_start(900), 30, 4096, true));
    all.push_back({"truncatedTail", [](const WellFile& file) {
                       const auto& last = file.records.back();
                       const auto cut = last.start + 40;
                       DamagedFile damaged{
                           file.bytes.substr(0, static_cast<std::size_t>(cut)),
                           untouched_by(file, {{cut, static_cast<std::int64_t>(file.bytes.size())}}),
                           times_of(file)};
                       return damaged;
                   }});
    all.push_back({"duplicatedBlock", [](const WellFile& file) {
                       // 5000 bytes from inside record 300 written again inside record 1200.
                       const auto from = file.records[300].start + 100;
                       const auto at = file.records[1200].start + 50;
                       DamagedFile damaged{file.bytes, untouched_by(file, {{at, at + 1}}), times_of(file)};
                       damaged.bytes.insert(static_cast<std::size_t>(at),
                                            file.bytes.substr(static_cast<std::size_t>(from), 5000));
                       return damaged;
                   }});
    all.push_back({"twoFilesConcatenated", [](const WellFile& file) {
                       const auto second = well_file(300, 2'000'000);
                       DamagedFile damaged{file.bytes + second.bytes, file.records, times_of(file)};
                       for (const auto& record : second.records) {
                           damaged.untouched.push_back(record);
                           damaged.own_times.insert(record.time);
                       }
                       return damaged;
                   }});
    return all;
}

} // namespace damage_shapes
