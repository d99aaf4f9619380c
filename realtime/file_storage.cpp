/*
 * Implements FileStorage's parameter table, bounds-checked record access, time-range filtering and
 * the entry points for reading a sector file. Parameters are matched by their cp1251-lowercased
 * key. Adding a parameter widens every record held. open dispatches on the file's kind. The
 * visitor overload of open sets sink only for the length of that call.
 */
#include "realtime/file_storage.h"

#include "library/encoding.h"
#include "library/fileworks.h"
#include "realtime/file_kinds.h"

#include <sys/stat.h>

FileStorage::FileStorage() {
    // -1 marks a column with no parameter until a parameter sector has been read.
    column_map.fill(-1);
}

void FileStorage::clear() {
    table.clear();
    params.clear();
    sector_param_count = 0;
    text_values.clear();
    remark_list.clear();
}

std::int32_t FileStorage::find_or_append_param(const FileStorageParam& param) {
    // The search is linear over at most k_max_params keys, lower-casing each one for comparison.
    const auto key = lib::cp1251_lower(param.key);
    for (std::int32_t i = 0; i < param_count(); ++i) {
        if (lib::cp1251_lower(params[i].key) == key) {
            return i;
        }
    }
    // A full table still finds the parameters it holds, so a file of 128 parameters merges.
    if (param_count() >= k_max_params) {
        throw FileStorageException("слишком много параметров");
    }
    params.push_back(param);
    return param_count() - 1;
}

std::int32_t FileStorage::add_param(const FileStorageParam& param) {
    const auto index = find_or_append_param(param);
    // The table is widened after the append, so records already held get a value slot, 0.0 per the
    // header.
    table.widen(param_count());
    return index;
}

const FileStorageParam& FileStorage::param(std::int32_t index) const {
    if (index < 0 || index >= param_count()) {
        throw std::range_error("array::operator[]");
    }
    return params[index];
}

const FileStorageItem* FileStorage::record(std::int32_t index) const {
    return index >= 0 && index < record_count() ? &table.item(index) : nullptr;
}

FileStorageItem* FileStorage::record(std::int32_t index) {
    return index >= 0 && index < record_count() ? &table.item(index) : nullptr;
}

std::span<float> FileStorage::values(std::int32_t index) {
    return index >= 0 && index < record_count() ? table.values(index) : std::span<float>();
}

std::int32_t FileStorage::add_record(const FileStorageItem& fields) {
    return table.append(fields);
}

void FileStorage::reset_records(std::int32_t count) {
    table.reset(count);
}

void FileStorage::set_time_range(std::uint32_t from, std::uint32_t to) {
    range_from = from;
    range_to = to;
}

void FileStorage::drop_records_outside_time_range(std::int32_t first) {
    table.keep_from(
        first, [&](const FileStorageItem& item) { return item.time >= range_from && item.time <= range_to; });
}

bool FileStorage::open(const std::string& path) {
    const auto kind = realtime_file_kind(path);
    if (!kind)
        throw FileStorageException("Неправильное расширение открываемого файла: " +
                                   lib::lower_extension(path));
    if (kind->sector_file)
        read_sectors(path);
    // Older kinds leave sector_format false, so save writes nothing for them.
    sector_format = kind->sector_file;
    return kind->sector_file;
}

bool FileStorage::open(const std::string& path, const RecordVisitor& take) {
    // The destructor clears sink even when open throws, so a later plain open keeps its records
    // again.
    struct Detach {
        const RecordVisitor*& sink;
        ~Detach() { sink = nullptr; }
    } detach{sink};
    sink = &take;
    return open(path);
}

bool FileStorage::locking_disabled(const std::string& path) {
    // With no slash, npos + 1 wraps to 0 and the marker is looked up as ".nolocking" in the
    // current directory. For "/data/w1/a.realtim" the marker is "/data/w1/.nolocking".
    const auto marker = path.substr(0, path.find_last_of('/') + 1) + ".nolocking";
    struct stat status {};
    return stat(marker.c_str(), &status) == 0;
}
