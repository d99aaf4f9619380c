#include "pipeline/well_file_merge.h"

#include "realtime/file_storage.h"
#include "realtime/sector_file_insert.h"
#include "realtime/sector_file_scan.h"
#include "realtime/sector_format.h"

#include <algorithm>
#include <set>

namespace {

// Whether a record, or the records listed, read back from their record sectors as they are held: the reader
// makes every value of a record 0.0 when one of them is beyond ±1e20 or not a number (compact records bring
// such values unchecked). Only then does rewriting the file leave its records as they are on disk,
// which is what appending to it takes for granted.
bool read_back_unchanged(const FileStorageItem& record) {
    return std::all_of(record.values.begin(), record.values.end(), sector::value_taken_as_is);
}

bool records_read_back_unchanged(const FileStorage& storage, std::span<const std::int32_t> records) {
    return std::all_of(records.begin(), records.end(),
                       [&](std::int32_t i) { return read_back_unchanged(*storage.record(i)); });
}

bool same_params(const FileStorage& one, const FileStorage& other) {
    if (one.param_count() != other.param_count())
        return false;
    for (std::int32_t i = 0; i < one.param_count(); ++i)
        if (!(one.param(i) == other.param(i)))
            return false;
    return true;
}

// Whether a record of time is within one second of one of the times.
bool near_one_of(const std::set<std::uint32_t>& times, std::uint32_t time) {
    const auto found = times.lower_bound(time == 0 ? 0 : time - 1);
    return found != times.end() && std::uint64_t{*found} <= std::uint64_t{time} + 1;
}

} // namespace

WellFileMerge::WellFileMerge(std::string path, WellFileIndex& index, const lib::io::LockWait& wait)
    : path(std::move(path)), index(index), wait(wait) {
    unmatched_journal = restore_interrupted_append(this->path, wait);
    appendable = index.find(this->path);
}

void WellFileMerge::read(FileStorage& storage) {
    // An entry is checked against the file before it is trusted: its last record, where the entry says
    // the records end, must hold the entry's largest time.
    if (appendable && last_record_time(path, appendable->records_end) == appendable->largest_time &&
        (sectors = record_sectors_of(path, appendable->records_end)) &&
        read_parameters_and_texts(path, appendable->records_end, storage)) {
        file_params = storage.param_count();
        well_records = sectors->count();
        newest = appendable->largest_time;
        return;
    }
    appendable.reset();
    // A file the index cannot vouch for is read once, in blocks: laid out as this system writes it, it
    // is merged into as one the index vouches for.
    if (auto scanned = scan_sector_file(path);
        scanned && read_parameters_and_texts(path, scanned->sectors.records_end, storage)) {
        if (parameter_sector(storage) == scanned->params) {
            appendable = WellFileIndex::Entry{scanned->largest_time, scanned->sectors.records_end,
                                              scanned->in_time_order};
            // Learnt now, not only when the merge writes the file: a package that brings nothing new
            // leaves it unwritten, and the next one would read it all again.
            record_in_index(*appendable);
            sectors = scanned->sectors;
            file_params = storage.param_count();
            well_records = sectors->count();
            newest = scanned->largest_time;
            return;
        }
        storage.clear();
    }
    // Any other file is read whole, its records streaming past: this reading learns their count and
    // newest time, and the parameters and text values the storage keeps.
    read_whole(storage, [&](const FileStorageItem& record) {
        ++well_records;
        newest = std::max(newest, record.time);
    });
    file_params = storage.param_count();
    whole = true;
}

void WellFileMerge::read_whole(FileStorage& storage, const RecordVisitor& take) const {
    try {
        storage.open(path, take);
    } catch (const std::runtime_error&) {
        // Damage that reaches the end of the file ends the reading there; the records before it are
        // kept like those around any other damage. Anything else (a lock, a file that cannot be
        // opened) fails the merge.
        if (storage.last_read().bytes_passed_over == 0)
            throw;
    }
}

void WellFileMerge::read_whole_again(const RecordVisitor& take) const {
    FileStorage again;
    std::int64_t records = 0;
    read_whole(again, [&](const FileStorageItem& record) {
        ++records;
        take(record);
    });
    if (records != well_records || again.param_count() != file_params)
        throw FileStorageException("Файл " + path +
                                   " изменился во время слияния: его записи не те, что были");
}

std::vector<bool> WellFileMerge::held(const std::vector<std::uint32_t>& asked) {
    std::vector<bool> result(asked.size());
    if (asked.empty())
        return result;
    // Marks the asked times within one second of a record's time.
    const auto mark_near = [&](std::uint32_t time) {
        for (auto found = std::lower_bound(asked.begin(), asked.end(), time == 0 ? 0 : time - 1);
             found != asked.end() && std::uint64_t{*found} <= std::uint64_t{time} + 1; ++found)
            result[static_cast<std::size_t>(found - asked.begin())] = true;
    };
    if (whole) {
        // One more reading of the whole file.
        read_whole_again([&](const FileStorageItem& record) { mark_near(record.time); });
        return result;
    }
    if (!appendable->in_time_order) {
        // One reading of the times in blocks; a file found in time order is searched as such from now.
        bool ascending = true;
        std::uint32_t previous = 0;
        record_times().each([&](std::int64_t, std::uint32_t time) {
            ascending = ascending && time >= previous;
            previous = time;
            mark_near(time);
        });
        appendable->in_time_order = ascending;
        return result;
    }
    // Searched over the record sectors from one asked time to the next: only the part the arrived
    // records span is read.
    std::int64_t from = 0;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        from = asked[i] < 2 ? from : record_times().first_after(asked[i] - 2, from);
        result[i] = from < record_times().count() &&
                    std::uint64_t{record_times().at(from)} <= std::uint64_t{asked[i]} + 1;
    }
    return result;
}

RecordTimes& WellFileMerge::record_times() {
    if (!file_times)
        file_times.emplace(path, *sectors);
    return *file_times;
}

std::vector<std::int32_t> WellFileMerge::records_lacking(const FileStorage& storage, std::int32_t first) {
    // Only records up to one second after the newest can be held.
    std::vector<std::uint32_t> asked;
    for (std::int32_t i = first; i < storage.record_count(); ++i)
        if (well_records > 0 && std::uint64_t{storage.record(i)->time} <= std::uint64_t{newest} + 1)
            asked.push_back(storage.record(i)->time);
    std::sort(asked.begin(), asked.end());
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    const auto well_holds = held(asked);
    const auto held_by_well = [&](std::uint32_t time) {
        const auto found = std::lower_bound(asked.begin(), asked.end(), time);
        return found != asked.end() && *found == time && well_holds[found - asked.begin()];
    };

    std::vector<std::int32_t> lacking;
    std::optional<std::uint32_t> latest;  // of the arrived file's records so far
    std::set<std::uint32_t> taken_so_far; // filled once the file goes back in time
    for (std::int32_t i = first; i < storage.record_count(); ++i) {
        const auto time = storage.record(i)->time;
        const bool goes_back = latest && time <= *latest;
        if (goes_back && taken_so_far.empty())
            for (const auto taken : lacking)
                taken_so_far.insert(storage.record(taken)->time);
        if (!held_by_well(time) && !(goes_back && near_one_of(taken_so_far, time))) {
            lacking.push_back(i);
            if (!taken_so_far.empty() || goes_back)
                taken_so_far.insert(time);
        }
        latest = std::max(latest.value_or(time), time);
    }
    std::stable_sort(lacking.begin(), lacking.end(), [&](std::int32_t one, std::int32_t other) {
        return storage.record(one)->time < storage.record(other)->time;
    });
    return lacking;
}

std::int64_t WellFileMerge::place_of(std::uint32_t time) {
    if (appendable->in_time_order)
        return record_times().first_after(time, 0);
    // The first record after time in file order, in one reading of the times in blocks.
    auto place = record_times().count();
    record_times().each([&](std::int64_t index, std::uint32_t held) {
        if (held > time && index < place)
            place = index;
    });
    return place;
}

void WellFileMerge::save(const FileStorage& storage, std::span<const std::int32_t> lacking) {
    const auto latest_lacking = lacking.empty() ? 0 : storage.record(lacking.back())->time;
    if (appendable) {
        const bool after_newest =
            well_records == 0 || lacking.empty() || storage.record(lacking.front())->time > newest;
        WellFileIndex::Entry entry{std::max(newest, latest_lacking), 0,
                                   appendable->in_time_order || well_records == 0};
        if (storage.param_count() == file_params && after_newest)
            entry.records_end = append_records(path, appendable->records_end, storage, lacking, wait);
        else
            entry.records_end = insert_records(
                path, *sectors, file_params, storage, lacking,
                lacking.empty() ? well_records : place_of(storage.record(lacking.front())->time), wait);
        if (records_read_back_unchanged(storage, lacking))
            record_in_index(entry);
        else
            index.forget(path);
        return;
    }
    rewrite(storage, lacking);
}

// The well's records in their order, read once more, each record lacking after every one up to its
// time. The index vouches for the written file only when reading it back gives this storage's
// parameters and records, so that the next merge may append to it and get what a rewrite would give.
void WellFileMerge::rewrite(const FileStorage& storage, std::span<const std::int32_t> lacking) {
    if (!storage.sector_format)
        return;
    std::int32_t written = 0;
    std::uint32_t largest = 0;
    bool in_time_order = true;
    bool unchanged = true;
    storage.write_file(
        path,
        [&](const RecordVisitor& put) {
            const auto write = [&](const FileStorageItem& record) {
                in_time_order = in_time_order && record.time >= largest;
                largest = std::max(largest, record.time);
                unchanged = unchanged && read_back_unchanged(record);
                ++written;
                put(record);
            };
            std::size_t next = 0;
            read_whole_again([&](const FileStorageItem& record) {
                for (; next < lacking.size() && storage.record(lacking[next])->time < record.time; ++next)
                    write(*storage.record(lacking[next]));
                write(record);
            });
            for (; next < lacking.size(); ++next)
                write(*storage.record(lacking[next]));
        },
        wait);
    const auto records_end = records_end_after(path, written);
    FileStorage read_back;
    if (records_end && unchanged && read_parameters_and_texts(path, *records_end, read_back) &&
        same_params(read_back, storage))
        record_in_index({largest, *records_end, in_time_order});
    else
        index.forget(path);
}

// Only an entry that the check in read will find true is recorded: a file whose largest time is not
// in its last record (records that came out of order) is read whole by the next merge.
void WellFileMerge::record_in_index(WellFileIndex::Entry entry) {
    if (last_record_time(path, entry.records_end) == entry.largest_time)
        index.record(path, entry);
    else
        index.forget(path);
}
