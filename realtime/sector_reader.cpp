// Reading a sector file into the storage, and finding the way on after damage.
//
// Damage (a failing disk, a bad copy) overwrites a stretch of the file with bytes of no meaning, and
// the reader meets it in the middle of a sector. Until a header shows the damage, it reads whatever
// the bytes say; so every sector must hold together before anything of it is taken (its fields fill
// exactly the length its header gives, its texts end inside it, a record's value count fits the
// parameter table), and what was read from the damaged bytes before the damage showed is taken back:
//   - records whose values are out of range, and sectors passed over by their length, right before
//     the damage: a record's tail overwritten by random bytes gives values out of range, and a length
//     read from random bytes may reach far into good sectors, which the search must not pass over;
//   - a parameter table that the records after it do not fit, while they fit the table before it:
//     the table came from damaged bytes, and taking it would make every later record a gap.
// Reading then goes on where sectors chain again (sector::count_well_formed_sectors).

#include "library/encoding.h"
#include "library/io/input_mapped_file.h"
#include "realtime/file_storage.h"
#include "realtime/sector_chain.h"
#include "realtime/sector_format.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char k_gap_warning[] = "В файле были найдены пропуски, которые возникли из-за некорректного "
                                 "редактирования файла. Данные считаны не полностью";
constexpr char k_damage_warning[] = "Файл был повреждён. Программа попыталась найти в нём корректные данные "
                                    "методом последовательного перебора";
// Doubtful sectors in a row that are taken back when damage follows them; longer runs of sectors
// that chain are not random bytes, and bounding them bounds how often a stretch is read again.
constexpr std::int32_t k_most_doubtful_in_a_row = 16;

// Readings of a file in slices of its lock that a merge may make start anew before the file is read
// holding the lock throughout.
constexpr std::int32_t k_readings_in_slices = 3;
template <class T> T take(const char*& bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    bytes += sizeof value;
    return value;
}

// A text of a sector's payload: its bytes up to the next 0 byte, which must lie before end.
bool take_text(const char*& bytes, const char* end, std::string& text) {
    const auto* zero = std::find(bytes, end, '\0');
    if (zero == end) {
        return false;
    }
    text.assign(bytes, zero);
    bytes = zero + 1;
    return true;
}

// One column of a parameter table: its texts (the second and third stored swapped), key, low, high.
bool take_param(const char*& bytes, const char* end, FileStorageParam& param) {
    if (!take_text(bytes, end, param.texts[0]) || !take_text(bytes, end, param.texts[2]) ||
        !take_text(bytes, end, param.texts[1]) || !take_text(bytes, end, param.key) || end - bytes < 8) {
        return false;
    }
    param.low = take<float>(bytes);
    param.high = take<float>(bytes);
    return true;
}

// Where reading stood before a run of doubtful sectors, and how many there are (0: no run).
struct DoubtfulRun {
    std::int64_t position = 0;
    std::int64_t taken_bytes = 0;
    std::int32_t records = 0;
    std::int32_t length = 0;
};

} // namespace

void FileStorage::read_sectors(const std::string& path) {
    lib::io::InputMappedFile in;
    if (sink) {
        in.open(path, false);
        read_sectors(in);
        return;
    }
    // Reading anew after the file changed between two slices of its lock starts from the storage as
    // it was before this file.
    const TableMark before_file{
        0,          0,           record_count(),     param_count(), sector_param_count,
        column_map, text_values, remark_list.size(), false};
    const auto warnings_before = warnings.size();
    for (std::int32_t reading = 1;; ++reading) {
        if (locking_disabled(path)) {
            in.open(path, false);
        } else if (reading > k_readings_in_slices) {
            in.open(path, true); // merges come faster than the file is read: they wait this once
        } else {
            in.open_in_slices(path);
        }
        try {
            read_sectors(in);
            return;
        } catch (const lib::io::FileChangedWhileRead&) {
            take_back_to(before_file);
            warnings.resize(warnings_before);
        }
    }
}

void FileStorage::read_sectors(lib::io::InputMappedFile& in) {
    const auto records_before = record_count();
    summary = {};
    records_handed = 0;
    held_handed = 0;
    taken_bytes = 0;
    pending_table.reset();
    bool gap = false;
    bool damaged = false;
    DoubtfulRun doubtful;
    // The end as far as the file has been read: it grows with an append made between two slices.
    const auto sum_up = [&] {
        summary = {records_handed - held_handed + record_count() - records_before,
                   in.length() - std::min(in.length(), taken_bytes)};
    };
    try {
        while (!in.eof()) {
            const std::int64_t start = in.tell();
            const auto [kind, length] = sector::read_header(in);
            const DoubtfulRun before{start, taken_bytes, record_count(), 0};
            const auto verdict = read_sector(in, start, kind, length, gap);
            if (verdict == SectorVerdict::taken) {
                doubtful.length = 0;
                hand_over();
                if (kind == sector::k_params && !sink) {
                    // A file holds little but records: reserving for all of them spares moving the table.
                    const auto record_size =
                        sector::k_header_size + sector::k_record_head_size + 4 * sector_param_count;
                    table.reserve(record_count() + (in.length() - in.tell()) / record_size);
                }
                continue;
            }
            if (verdict == SectorVerdict::doubtful || verdict == SectorVerdict::passed_over) {
                if (doubtful.length == 0) {
                    doubtful = before;
                }
                if (++doubtful.length >= k_most_doubtful_in_a_row) {
                    doubtful.length = 0;
                    hand_over();
                }
                continue;
            }
            // Damage: take back what was read from it, and search from there.
            damaged = true;
            std::int64_t from = start;
            if (verdict == SectorVerdict::misfit) {
                from = pending_table->position;
                take_back_table(gap);
            } else if (doubtful.length > 0) {
                from = doubtful.position;
                table.truncate(doubtful.records);
                taken_bytes = doubtful.taken_bytes;
            }
            doubtful.length = 0;
            in.seek(sector::where_sectors_chain(in, from + 1, in.length()).value_or(in.length()), 0);
        }
    } catch (const lib::io::FileChangedWhileRead&) {
        throw;
    } catch (...) {
        // What was read before the error is handed over as a whole read keeps it; a sink that failed
        // is not asked again.
        try {
            hand_over();
        } catch (...) {
        }
        sum_up();
        throw;
    }
    hand_over();
    sum_up();
    if (gap) {
        warnings.emplace_back(k_gap_warning);
    }
    if (damaged) {
        warnings.emplace_back(k_damage_warning);
    }
}

void FileStorage::hand_over() {
    if (!sink) {
        return;
    }
    // held_handed counts first, so that a sink that throws is never handed a record twice.
    while (held_handed < record_count()) {
        (*sink)(table.item(held_handed++));
        ++records_handed;
    }
    table.truncate(0);
    held_handed = 0;
}

FileStorage::SectorVerdict FileStorage::read_sector(lib::io::InputMappedFile& in, std::int64_t start,
                                                    std::int32_t kind, std::int32_t length, bool& gap) {
    if (length < 1 || !sector::is_known_kind(kind)) {
        return SectorVerdict::damage;
    }
    const std::int64_t sector_end = in.tell() + length;
    auto verdict = SectorVerdict::damage;
    try {
        switch (kind) {
        case sector::k_record:
            verdict = read_record_sector(in, length, gap);
            break;
        case sector::k_params:
            verdict = read_param_sector(in, start, length, gap);
            break;
        case sector::k_text:
            verdict = read_text_sector(in, length);
            break;
        case sector::k_remark:
            verdict = read_remark_sector(in, length);
            break;
        default:
            verdict = read_compact_record_sector(in, length);
            break;
        }
    } catch (const lib::io::FileChangedWhileRead&) {
        throw; // the file is read anew from its start
    } catch (const std::runtime_error&) {
        // A sector cut off by the end of the file is passed over as its header measures it, so that
        // what came before stays.
        verdict = SectorVerdict::passed_over;
    }
    if (verdict == SectorVerdict::taken || verdict == SectorVerdict::doubtful) {
        taken_bytes += sector::k_header_size + length;
    }
    if (verdict == SectorVerdict::passed_over) {
        in.seek(sector_end, 0);
    }
    return verdict;
}

FileStorage::SectorVerdict FileStorage::read_record_sector(lib::io::InputMappedFile& in, std::int32_t length,
                                                           bool& gap) {
    if (length < sector::k_record_head_size) {
        return SectorVerdict::damage;
    }
    char head[sector::k_record_head_size];
    in.read(head, sizeof head);
    const char* field = head;
    FileStorageItem fields;
    fields.time = take<std::uint32_t>(field);
    fields.depth_z = take<float>(field);
    fields.lag_depth = take<float>(field);
    fields.operation = take<std::uint8_t>(field);
    fields.depth_cur = take<float>(field);
    const std::int32_t count = take<std::uint8_t>(field);
    if (length != sector::k_record_head_size + 4 * count) {
        return SectorVerdict::damage;
    }
    if (count != sector_param_count) {
        if (pending_table && count == pending_table->columns) {
            return SectorVerdict::misfit;
        }
        gap = true;
        in.skip(4 * count);
        return SectorVerdict::taken;
    }
    pending_table.reset();
    if (fields.time < range_from || fields.time > range_to) {
        in.skip(4 * count);
        return SectorVerdict::taken;
    }
    float columns[255];
    in.read(columns, 4 * count);
    const auto index = table.append(fields);
    if (!std::all_of(columns, columns + count, sector::value_taken_as_is)) {
        return SectorVerdict::doubtful;
    }
    put_columns(table.values(index), columns, count);
    return SectorVerdict::taken;
}

FileStorage::SectorVerdict FileStorage::read_param_sector(lib::io::InputMappedFile& in, std::int64_t start,
                                                          std::int32_t length, bool gap) {
    std::string payload(static_cast<std::size_t>(length), '\0');
    in.read(payload.data(), static_cast<std::uint32_t>(length));
    const char* bytes = payload.data();
    const char* end = bytes + payload.size();
    const std::int32_t columns = take<std::uint8_t>(bytes);
    std::vector<FileStorageParam> read(static_cast<std::size_t>(columns));
    for (auto& param : read) {
        if (!take_param(bytes, end, param)) {
            return SectorVerdict::damage;
        }
    }
    if (bytes != end) {
        return SectorVerdict::damage;
    }
    pending_table = TableMark{start,         taken_bytes,        record_count(),
                              param_count(), sector_param_count, column_map,
                              text_values,   remark_list.size(), gap};
    sector_param_count = columns;
    column_map.fill(-1);
    // A table of more columns than a storage holds maps none of them; a column whose key would be
    // the 129th parameter is left out, the others keep their mapping.
    if (columns <= k_max_params) {
        for (std::int32_t column = 0; column < columns; ++column) {
            try {
                column_map[column] = find_or_append_param(read[column]);
            } catch (const FileStorageException&) {
            }
        }
    }
    table.widen(param_count());
    return SectorVerdict::taken;
}

void FileStorage::take_back_table(bool& gap) {
    gap = pending_table->gap;
    take_back_to(*pending_table);
    pending_table.reset();
}

void FileStorage::take_back_to(const TableMark& mark) {
    table.truncate(mark.records);
    params.resize(mark.params);
    table.narrow(mark.params);
    sector_param_count = mark.columns;
    column_map = mark.column_map;
    text_values = mark.text_values;
    remark_list.resize(mark.remarks);
    taken_bytes = mark.taken_bytes;
}

FileStorage::SectorVerdict FileStorage::read_text_sector(lib::io::InputMappedFile& in, std::int32_t length) {
    static const std::string unset = lib::utf8_to_cp1251("::не задано::");
    std::string bytes(length, '\0');
    in.read(bytes.data(), length);
    if (bytes.back() != '\0') {
        return SectorVerdict::passed_over; // a text without its end
    }
    FileStorageTextValues read;
    read.set_text(bytes.c_str());
    for (std::int32_t i = 0; i < read.count(); ++i) {
        const auto name = read.name(i);
        auto value = read.value(name);
        if (value.size() > 1 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (!lib::cp1251_iequals(value, unset)) {
            text_values.set(name, value);
        }
    }
    return SectorVerdict::taken;
}

FileStorage::SectorVerdict FileStorage::read_remark_sector(lib::io::InputMappedFile& in,
                                                           std::int32_t length) {
    std::string payload(static_cast<std::size_t>(length), '\0');
    in.read(payload.data(), static_cast<std::uint32_t>(length));
    const char* bytes = payload.data();
    const char* end = bytes + payload.size();
    SimpleRemark remark;
    if (length < 9) {
        return SectorVerdict::damage;
    }
    remark.time = take<std::uint32_t>(bytes);
    remark.depth = take<float>(bytes);
    if (!take_text(bytes, end, remark.text) || bytes != end) {
        return SectorVerdict::damage;
    }
    remark_list.push_back(std::move(remark));
    return SectorVerdict::taken;
}

FileStorage::SectorVerdict FileStorage::read_compact_record_sector(lib::io::InputMappedFile& in,
                                                                   std::int32_t length) {
    if (length != 4 + 4 * sector_param_count) {
        return pending_table && length == 4 + 4 * pending_table->columns ? SectorVerdict::misfit
                                                                         : SectorVerdict::damage;
    }
    pending_table.reset();
    FileStorageItem fields;
    in >> fields.time;
    fields.operation = k_compact_operation;
    float columns[255];
    in.read(columns, 4 * sector_param_count);
    put_columns(table.values(table.append(fields)), columns, sector_param_count);
    return SectorVerdict::taken;
}

void FileStorage::put_columns(std::span<float> row, const float* columns, std::int32_t count) const {
    for (std::int32_t column = 0; column < count && column < k_max_params; ++column) {
        const auto index = column_map[column];
        if (index >= 0 && index < static_cast<std::int32_t>(row.size())) {
            row[index] = columns[column];
        }
    }
}
