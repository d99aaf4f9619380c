#include "pipeline/well_file_merge.h"

#include "pipeline/extract_thread.h"
#include "realtime/file_storage.h"
#include "realtime/sector_file_append.h"

#include <algorithm>

namespace {

// Whether the records from index first on read back from their record sectors as they are held: the
// reader makes every value of a record 0.0 when one of them is beyond ±1e20 or not a number (compact
// records bring such values unchecked). Only then does rewriting the file leave its records as they
// are on disk, which is what appending to it takes for granted.
bool records_read_back_unchanged(const FileStorage& storage, std::int32_t first) {
    for (std::int32_t i = first; i < storage.record_count(); ++i) {
        const auto& values = storage.record(i)->values;
        if (!std::all_of(values.begin(), values.end(),
                         [](float value) { return value <= 1e20 && value >= -1e20; }))
            return false;
    }
    return true;
}

bool same_params(const FileStorage& one, const FileStorage& other) {
    if (one.param_count() != other.param_count())
        return false;
    for (std::int32_t i = 0; i < one.param_count(); ++i)
        if (!(one.param(i) == other.param(i)))
            return false;
    return true;
}

} // namespace

WellFileMerge::WellFileMerge(std::string path, WellFileIndex& index) : path(std::move(path)), index(index) {
    unmatched_journal = restore_interrupted_append(this->path);
    appendable = index.find(this->path);
}

void WellFileMerge::read(FileStorage& storage) {
    // An entry is checked against the file before it is trusted: its last record, where the entry says
    // the records end, must hold the entry's largest time.
    if (appendable && last_record_time(path, appendable->records_end) == appendable->largest_time &&
        read_parameters_and_texts(path, appendable->records_end, storage)) {
        file_params = storage.param_count();
        return;
    }
    appendable.reset();
    storage.open(path);
}

std::uint32_t WellFileMerge::largest_time(const FileStorage& storage) const {
    return appendable ? appendable->largest_time : TExtractThread::max_time(storage);
}

void WellFileMerge::save(FileStorage& storage) {
    if (appendable && storage.param_count() == file_params) {
        const auto records_end = append_records(path, appendable->records_end, storage, 0);
        if (records_read_back_unchanged(storage, 0))
            record_in_index(
                {std::max(appendable->largest_time, TExtractThread::max_time(storage)), records_end});
        else
            index.forget(path);
        return;
    }
    if (!appendable) {
        rewrite(storage);
        return;
    }
    // Parameters arrived: every record gets a value for them, so the file is written whole. storage
    // holds the file's parameters first, in its order, then the new ones, the merged text values and
    // the new records: the file's records go before those, as a merge of the whole file has them.
    FileStorage whole;
    whole.open(path);
    for (std::int32_t i = whole.param_count(); i < storage.param_count(); ++i)
        whole.add_param(storage.param(i));
    for (std::int32_t i = 0; i < storage.record_count(); ++i) {
        const auto* record = storage.record(i);
        std::copy(record->values.begin(), record->values.end(),
                  whole.values(whole.add_record(*record)).begin());
    }
    whole.text_values = storage.text_values;
    rewrite(whole);
}

// The index vouches for the written file only when reading it back gives this storage's parameters
// and records, so that the next merge may append to it and get what a rewrite would give.
void WellFileMerge::rewrite(const FileStorage& storage) {
    storage.save(path);
    const auto records_end = records_end_after(path, storage.record_count());
    FileStorage written;
    if (storage.sector_format && records_end && records_read_back_unchanged(storage, 0) &&
        read_parameters_and_texts(path, *records_end, written) && same_params(written, storage)) {
        record_in_index({TExtractThread::max_time(storage), *records_end});
    } else {
        index.forget(path);
    }
}

// Only an entry that the check in read will find true is recorded: a file whose largest time is not
// in its last record (records that came out of order) is read whole by the next merge.
void WellFileMerge::record_in_index(WellFileIndex::Entry entry) {
    if (last_record_time(path, entry.records_end) == entry.largest_time)
        index.record(path, entry);
    else
        index.forget(path);
}
