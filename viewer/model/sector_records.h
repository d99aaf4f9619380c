#pragma once

// The records of a sector file laid out as the program's writer and its merges leave a well: the
// parameter table, then record sectors of the table's width one after another, then the text
// sectors. Record r then lies at a known offset, so the records are read from the file a block at a
// time when they are wanted and never all held: a viewer of a well of gigabytes keeps only what it
// shows. The file is read, never mapped: a merge that cuts it short must give a read error, not end
// the program.
//
// Plain C++ with no Qt; read may be called on several threads at once.

#include "realtime/file_storage.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SectorRecords {
public:
    // The file at path when it is laid out so, its parameter table and text sectors read into
    // header, which must be empty; null otherwise (a file that does not start with a table, a table
    // that names a key twice, remarks or tables between the records, compact records, a torn end):
    // such a file is read whole. Throws naming the file when it cannot be read.
    static std::unique_ptr<SectorRecords> open(const std::string& path, FileStorage& header);

    std::int32_t count() const { return records; }
    // An empty storage holding the file's parameter table, for read.
    std::unique_ptr<FileStorage> block_storage() const;
    // Reads records first up to first + count into block (from block_storage), in place of those it
    // held, decoded as a whole read decodes them. Throws FileStorageException naming the file when
    // the bytes there are not such records, or hold a value a whole read would not take (beyond
    // 1e20, or not a number): a merge replaced or damaged the file since, or it must be read whole.
    void read(std::int32_t first, std::int32_t count, FileStorage& block) const;
    // The records the file now holds: a merge appended records after those counted, or put records in
    // among them, which moved the later ones on.
    void set_count(std::int32_t count) { records = count; }

    // Bytes read from the file since open, open included.
    std::int64_t bytes_read() const { return read_bytes.load(std::memory_order_relaxed); }

private:
    SectorRecords(std::string path, std::int64_t table_end, std::int64_t record_size, std::int32_t records)
        : path(std::move(path)), table_end(table_end), record_size(record_size), records(records) {}

    // Throws FileStorageException: the file holds no record of the table at that place.
    [[noreturn]] void fail(std::int32_t record) const;

    std::string path;
    std::vector<FileStorageParam> params; // one per column, in the file's order
    std::int64_t table_end = 0;           // where the first record sector starts
    std::int64_t record_size = 0;
    std::int32_t records = 0;
    mutable std::atomic<std::int64_t> read_bytes{0};
};
