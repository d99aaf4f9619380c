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
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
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
    std::int32_t size() const { return static_cast<std::int32_t>(summary.keys.size()); }
    double key(std::int32_t position) const { return summary.keys[static_cast<std::size_t>(position)]; }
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

    // The records of a well from where records were put in among those held to its end, read anew.
    struct ChangedRecords;
    // After records were put in among those held, which moved every later record on, the file now
    // holding count records with the same parameter table: finds the first block of records that no
    // longer reads as it did (a binary search reading one small block a step: the blocks before an
    // insertion read the same, all after it differ) and reads from the start of its block of
    // k_block_records to the end. Only reads, on any thread while the owner does not add to the
    // document. Null when the first block changed (the file must be read anew) or the records are
    // not read on demand. Throws FileStorageException naming the file when it cannot be read.
    std::shared_ptr<ChangedRecords> read_changed(std::int32_t count) const;
    // Drops the records from where changed starts and takes its records in their place, with the
    // text values of texts; returns that first record. None, changing nothing, when they do not
    // continue the index: the file must then be read anew. Called as append is.
    std::optional<std::int32_t> take_changed(ChangedRecords&& changed, const FileStorage& texts);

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
    // What is known of the file's records from first on, taken record by record as they are read.
    struct Summary {
        std::size_t params = 0;
        std::int32_t first = 0;   // a multiple of k_block_records
        std::vector<double> keys; // one per record
        bool sorted = true;       // keys never decrease
        // Of each run of k_cached_block_records records, in order: a mix of each record's time,
        // depths, operation and the sum and xor of its values' bits. Records moved on by others put
        // in before them (other times, other values) mix to another.
        std::vector<std::uint64_t> fingerprints;
        // Each parameter's range over each block of k_block_records records, params at a time.
        std::vector<float> block_low, block_high;
        std::vector<std::int32_t> block_count;

        void add(const FileStorageItem& record, IndexKind index);
        // Drops what it holds from record first of tail (a multiple of k_block_records, not past the
        // end) on and takes tail's instead.
        void replace_from(Summary&& tail);
    };

    // Records kept together: read from the file at a time one by one (the ends of the stretch on
    // screen, the readout's record), and told apart by a fingerprint.
    static constexpr std::int32_t k_cached_block_records = 64;

    // Keys, order and ranges from the records, read block by block.
    void index_records();
    // Each parameter's range from the summary's blocks.
    void take_stats();
    // The records of block, the first of the file's at first, from keep_from on, in a storage of its
    // own (an empty one when there are none).
    std::shared_ptr<FileStorage> copy_records(const FileStorage& block, std::int32_t first,
                                              std::int32_t keep_from) const;
    // The block of the file that holds record, read when it is not among the last few read.
    std::shared_ptr<const FileStorage> block_of(std::int32_t record) const;

    std::string file_path;
    OpenedFile file;
    std::unique_ptr<SectorRecords> on_file; // null: the records are held in file.storage
    Summary summary;                        // its keys along the index: sorted when they were not
    std::vector<std::int32_t> order;        // empty when the records already run along the index
    std::vector<std::int32_t> positions;    // order's inverse; empty with it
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
    // The newest records: those of the file's last block of k_cached_block_records, and those merges
    // added since (the last k_block_records of them at least), which the follower already read. The
    // pyramids and a plot zoomed in on the newest take them from here, never from the file again.
    // Every record from newest_first on.
    std::shared_ptr<FileStorage> newest;
    std::int32_t newest_first = std::numeric_limits<std::int32_t>::max();
};

struct RealtimeDocument::ChangedRecords {
    Summary summary;
    std::shared_ptr<FileStorage> newest;
    std::int32_t newest_first = 0;
};
