#pragma once

// Adding records to a sector file this system wrote (one parameter sector, the record sectors, then
// the text sectors) without reading or rewriting the records it holds: the new record sectors go
// where its text sectors begin and the text sectors are written anew after them. For a storage that
// holds the file's parameters and text values and the new records, the result is byte for byte the
// file that writing the whole storage, old records first, would give.
//
// Crash safety: before the file is touched, its journal ".<name>.journal" beside it (hidden, so it
// is never taken for data) holds a fingerprint of the file's bytes before the append point, its old
// and new lengths and its old text sectors, and has reached the disk. An append that fails puts them
// back at once; one cut short by a crash is put back by restore_interrupted_append, which the merge
// runs before it reads the file. The file thus reads back to the records it held before or to all of
// them and the new ones.

#include "library/io/held_lock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class FileStorage;

// The journal of an append to path.
std::string append_journal_path(const std::string& path);

// Reads the parameter sector and the text sectors of the sector file path, whose record sectors end
// at records_end, into the empty storage; none of its records. False, reading nothing, when the file
// is not laid out so: one parameter sector, record sectors of that table's width up to records_end,
// and text sectors from there to its end.
bool read_parameters_and_texts(const std::string& path, std::int64_t records_end, FileStorage& storage);

// The parameter sector, header included, that writing the storage gives. Throws as
// FileStorage::write_parameters does.
std::string parameter_sector(const FileStorage& storage);

// Where the record sectors of the sector file path end when it holds a parameter sector and then
// record_count record sectors of that table's width; none when it does not start with a parameter
// sector.
std::optional<std::int64_t> records_end_after(const std::string& path, std::int32_t record_count);

// Where the record sectors of a sector file lie: from the end of its parameter sector to records_end,
// each record_size bytes.
struct RecordSectors {
    std::int64_t params_end = 0;
    std::int64_t record_size = 0;
    std::int64_t records_end = 0;

    std::int64_t count() const { return (records_end - params_end) / record_size; }
    std::int64_t offset(std::int64_t index) const { return params_end + index * record_size; }
};

// The record sectors of path when it starts with a parameter sector followed by record sectors of its
// width that end at records_end; none otherwise.
std::optional<RecordSectors> record_sectors_of(const std::string& path, std::int64_t records_end);

// Whether bytes are one or more whole text sectors and nothing else.
bool text_sectors_only(std::string_view bytes);

// The time of the last record sector of the sector file path, whose record sectors end at
// records_end; 0 when it has none. None when the file does not start with a parameter sector and
// then record sectors of that table's width ending there.
std::optional<std::uint32_t> last_record_time(const std::string& path, std::int64_t records_end);

// Writes the records of storage listed (in that order) after the record sectors of path, which end at
// records_end, then the storage's text sectors, and ends the file there. storage holds the file's
// parameters (in its order) and the text values the file is to have. Holds the exclusive lock of
// path meanwhile unless FileStorage::locking_disabled, waiting for it as wait says. Returns where the
// record sectors now end.
// Throws naming the file when the append cannot be done; the file then holds what it held before
// (or, should even putting it back fail, keeps its journal for the next restore).
std::int64_t append_records(const std::string& path, std::int64_t records_end, const FileStorage& storage,
                            std::span<const std::int32_t> records, const lib::io::LockWait& wait = {});
// The same for the records from index first on.
std::int64_t append_records(const std::string& path, std::int64_t records_end, const FileStorage& storage,
                            std::int32_t first);

// Replaces the bytes of path from offset from to its end by new_tail(the old bytes there), under the
// journal: the old bytes and length reach the disk in the journal before the file is touched, and
// an interrupted rewrite is put back by restore_interrupted_append. new_tail may throw to refuse,
// before anything is written. Holds the exclusive lock of path meanwhile unless
// FileStorage::locking_disabled, waiting for it as wait says. Throws naming the file when the rewrite cannot
// be done; the file then holds what it held before (or keeps its journal for the next restore).
void rewrite_tail_in_place(const std::string& path, std::int64_t from,
                           const std::function<std::string(const std::string& old_tail)>& new_tail,
                           const lib::io::LockWait& wait);

// Puts back what an interrupted append to path changed and removes its journal; nothing when there
// is none. A journal that does not belong to what the file holds now (the file removed, replaced or
// changed since, whatever its device and inode) is never applied: it is moved aside under the first
// free name "<journal>.unmatched", "<journal>.unmatched-2", ..., and the line for the report saying
// so is returned. Throws FileStorageException naming the journal when it is damaged or cannot be read
// or moved, or the file cannot be put back. Waits for the file's lock as wait says.
std::optional<std::string> restore_interrupted_append(const std::string& path,
                                                      const lib::io::LockWait& wait = {});
