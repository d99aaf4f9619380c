#pragma once

// A realtime file as the viewer shows it: its parameter table, text values and remarks, the records
// ordered along their index (time, or depth for depth files) for plotting, and each parameter's
// range. A sector file laid out as a well (SectorRecords) keeps its records in the file: the document
// holds each record's index value and reads values in blocks as they are shown, so that a well of
// gigabytes takes a small part of its size in memory. Any other file (a compressed form, a damaged
// or older layout) is read whole. Plain C++, so that tests drive it without a screen.

#include "realtime/compressed/open_realtime_file.h"
#include "viewer/model/sector_records.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

struct ParamStats {
    float minimum = 0.0f;
    float maximum = 0.0f;
    std::int32_t count = 0; // records with a finite value
};

// One record as read, its values held with it.
struct DocumentRecord {
    FileStorageItem fields; // its values empty: they are in values
    std::vector<float> values;
};

class RealtimeDocument {
public:
    // Throws FileStorageException naming the file when nothing of it can be read.
    explicit RealtimeDocument(const std::string& path);
    // What was read of the file at path, as it was read: its records held.
    RealtimeDocument(std::string path, OpenedFile file);

    const std::string& path() const { return file_path; }
    // What was read of the file: without records when reads_on_demand.
    const OpenedFile& opened() const { return file; }
    // The parameter table, text values and remarks; the records too unless reads_on_demand.
    const FileStorage& storage() const { return *file.storage; }
    IndexKind index_kind() const { return file.index; }
    const std::vector<std::string>& warnings() const { return file.warnings; }
    const std::vector<ParamStats>& stats() const { return param_stats; }
    // Whether the records stay in the file and are read as they are wanted.
    bool reads_on_demand() const { return on_file != nullptr; }
    // Bytes of the file read for the records since it was opened; 0 for a file read whole.
    std::int64_t bytes_read() const { return on_file ? on_file->bytes_read() : 0; }

    // Records along the index: position i holds the record record_at(i), whose index value is
    // key(i); keys never decrease.
    std::int32_t size() const { return static_cast<std::int32_t>(keys.size()); }
    double key(std::int32_t position) const { return keys[static_cast<std::size_t>(position)]; }
    std::int32_t record_at(std::int32_t position) const {
        return order.empty() ? position : order[static_cast<std::size_t>(position)];
    }
    // The position of the record-th record of the file.
    std::int32_t position_of(std::int32_t record) const {
        return positions.empty() ? record : positions[static_cast<std::size_t>(record)];
    }
    // A value that can no longer be read (the file changed under the document) is NaN: not drawn.
    float value(std::int32_t param, std::int32_t position) const;
    DocumentRecord record(std::int32_t position) const;
    using TakeBlock = std::function<void(const FileStorage& records, std::int32_t first)>;
    // Hands every record to take in file order, a block at a time: take(records, first) gets records
    // first, first + 1, ... of the file as records 0, 1, ... of the storage. Throws
    // FileStorageException naming the file when the file changed under the document.
    void read_blocks(const TakeBlock& take) const { read_blocks(0, size(), take); }
    // The same for the records from up to to of the file; the blocks may hold others around them (a
    // file read whole is one block), which take passes over.
    void read_blocks(std::int32_t from, std::int32_t to, const TakeBlock& take) const;

    // Adds the records of from, index first on, after those held, and takes its text values: the
    // records a merge appended to the file. False, adding nothing, when they do not continue the
    // index (a depth file drilled back) or bring a parameter the document does not hold: the file
    // must then be read anew.
    bool append(const FileStorage& from, std::int32_t first);

    // Who may read the document on another thread while its owner adds to it: a reader (a build of
    // the plot's pyramids, an export) holds it shared for as long as it reads; append is called only
    // with it held alone, which the owner tries for and never waits on.
    std::shared_mutex& access() const { return readers; }

    // The first position whose key is not below key (size() when none).
    std::int32_t lower_position(double key) const;
    // The first position whose key is above key (size() when none).
    std::int32_t upper_position(double key) const;
    // The position whose key lies nearest to key; -1 for a file without records.
    std::int32_t nearest_position(double key) const;

    // Records read from the file at a time.
    static constexpr std::int32_t k_block_records = 4096;

private:
    // Keys, order and ranges from the records, read block by block.
    void index_records();
    // The block of the file that holds record, read when it is not among the last few read.
    std::shared_ptr<const FileStorage> block_of(std::int32_t record) const;

    std::string file_path;
    OpenedFile file;
    std::unique_ptr<SectorRecords> on_file; // null: the records are held in file.storage
    std::vector<double> keys;
    std::vector<std::int32_t> order;     // empty when the records already run along the index
    std::vector<std::int32_t> positions; // order's inverse; empty with it
    std::vector<ParamStats> param_stats;
    mutable std::shared_mutex readers;

    struct CachedBlock {
        std::int32_t index = -1;
        std::shared_ptr<const FileStorage> records;
    };
    // The blocks read last, newest first: the plot and the readout read the same stretch over and
    // over. Several threads read through it.
    mutable std::mutex cache_guard;
    mutable std::vector<CachedBlock> cache;
};
