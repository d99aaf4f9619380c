#pragma once

// The in-memory image of one realtime data file of a well: the parameters a logging station
// measures, the records (one moment of drilling each: time, three depths, the drilling operation,
// one value per parameter), the named text values and the remarks.
//
// A storage is filled by reading a sector file (open), through its public operations by the
// loaders of the compressed forms (realtime/compressed/: load_after_decompressing,
// load_compressed_file, load_split_files), and is always written as a sector file (write,
// write_file, save). Reading a sector file into a storage that already holds data appends to it:
// that is how a newly arrived file is merged into the well's.
//
// Records are kept side by side in one block, their values in a second block of param_count floats
// per record, so a file of a million records costs two allocations. A record's values view stays
// valid until the next change of the storage.

#include "realtime/file_storage_text_values.h"
#include "realtime/record_table.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace lib::io {
struct LockWait;
class BinaryInputStream;
class BinaryOutputStream;
class InputMappedFile;
} // namespace lib::io

// The one error type of the realtime data files.
class FileStorageException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a parameter is. Two descriptors whose keys are equal after lower-casing are the same
// parameter; the other fields are carried through unchanged.
struct FileStorageParam {
    std::array<std::string, 3> texts; // free descriptive texts
    std::string key;
    float low = 0.0f;
    float high = 100.0f;

    bool operator==(const FileStorageParam&) const = default;
};

struct SimpleRemark {
    std::uint32_t time = 0;
    float depth = 0.0f;
    std::string text;

    bool operator==(const SimpleRemark&) const = default;
};

// Receives records one at a time. A record's values are by the storage's parameters in their order,
// as far as the storage held them when the record was read: a parameter added later has no value
// there, and is 0.0 for the record as in a storage read whole.
using RecordVisitor = std::function<void(const FileStorageItem&)>;
// Hands records to its argument one at a time, in the order they are to be written.
using RecordSource = std::function<void(const RecordVisitor& put)>;

class FileStorage {
public:
    static constexpr std::int32_t k_max_params = 128;
    // Operation code of a record that came without depths and operation.
    static constexpr std::uint8_t k_compact_operation = 255;

    FileStorage();
    FileStorage(const FileStorage&) = delete;
    FileStorage& operator=(const FileStorage&) = delete;

    // Drops the records, parameters, text values and remarks. Keeps the warning texts, the time
    // range, sector_format and the column mapping of the last parameter sector.
    void clear();

    // The index of the parameter with this key (ignoring letter case); a new key is appended, and
    // every record held gets a value 0.0 for it. Throws FileStorageException
    // "слишком много параметров" for a 129th parameter.
    std::int32_t add_param(const FileStorageParam& param);
    std::int32_t param_count() const { return static_cast<std::int32_t>(params.size()); }
    // Throws std::range_error "array::operator[]" out of range.
    const FileStorageParam& param(std::int32_t index) const;

    std::int32_t record_count() const { return table.count(); }
    // Null when index is negative or not below record_count.
    const FileStorageItem* record(std::int32_t index) const;
    // The same for filling a record's time, depths and operation; its values through values().
    FileStorageItem* record(std::int32_t index);
    // The values of record index for filling them; empty out of range.
    std::span<float> values(std::int32_t index);
    // Appends a record with the time, depths and operation of fields and param_count values of 0.0;
    // returns its index.
    std::int32_t add_record(const FileStorageItem& fields);
    // Drops every record and makes count new ones, all fields and values 0.
    void reset_records(std::int32_t count);

    // Records read from record sectors are taken only when from <= time <= to (unsigned).
    void set_time_range(std::uint32_t from, std::uint32_t to);
    // Drops the records from index first on whose time lies outside the time range, compact records
    // included (they are read whatever their time).
    void drop_records_outside_time_range(std::int32_t first);
    std::uint32_t time_from() const { return range_from; }
    std::uint32_t time_to() const { return range_to; }

    // Warnings about damage met while reading; clear keeps them.
    const std::vector<std::string>& messages() const { return warnings; }
    // What the last sector file read into the storage gave: how many records it added, and how many
    // of its bytes were passed over as damage (not read as sectors); both 0 before any.
    struct ReadSummary {
        std::int32_t records = 0;
        std::int64_t bytes_passed_over = 0;
    };
    const ReadSummary& last_read() const { return summary; }
    const std::vector<SimpleRemark>& remarks() const { return remark_list; }

    // Reads a realtime data file by its extension (any letter case): ".realtim", ".realdep",
    // ".reallag" and ".rtm" are sector files, appended to what is held; returns true. ".tim", ".dep"
    // and ".ldp" are older files that are never read; returns false. Any other extension throws
    // FileStorageException. The file stays locked while it is read unless locking_disabled.
    bool open(const std::string& path);
    // open, handing each record of a sector file to take, in file order, in place of keeping it, so
    // that a file of any size is read in little memory: a record is handed over once nothing read
    // after it can take it back (damage takes back at most a short run of doubtful records before
    // it), and only such a run is held meanwhile. The storage, which must hold no records, gets the
    // rest as open gives it: parameters, text values, remarks, warnings, last_read. The file is read
    // without its lock, for a merge, which keeps other writers out. Throws as open does, having
    // handed over every record read before the error.
    bool open(const std::string& path, const RecordVisitor& take);
    // For a storage read whole and then only read (an export, the viewer): its records are kept on
    // 2 MB pages (RecordTable::use_large_pages). Call before reading.
    void use_large_pages() { table.use_large_pages(); }
    // The reading loop over one sector file, with recovery from damage: what it read from damaged
    // bytes before the damage showed is taken back, and it goes on where sectors chain again
    // (sector::count_well_formed_sectors).
    void read_sectors(const std::string& path);
    // Reads the sectors that fill the bytes from..to of a sector file, as open reads them; reading
    // several ranges of one file reads those parts of it. Throws FileStorageException naming the file
    // when a header there is not a sector's or a sector reaches past to.
    void read_sector_range(const std::string& path, std::int64_t from, std::int64_t to);
    // A file named ".nolocking" in the folder of path switches file locking off there.
    static bool locking_disabled(const std::string& path);

    // Writes the storage as a sector file: one parameter sector, a record sector per record, the
    // text sectors. Throws FileStorageException before writing anything when the parameter table or
    // one text line does not fit in a sector.
    void write(lib::io::BinaryOutputStream& out) const;
    // Writes the parameter sector alone. Throws as write does, before writing anything.
    void write_parameters(lib::io::BinaryOutputStream& out) const;
    // Writes what follows the records a file already holds: the record sectors of the records listed,
    // in that order, then the text sectors. Throws as write does, before writing anything.
    void write_records_and_texts(lib::io::BinaryOutputStream& out,
                                 std::span<const std::int32_t> records) const;
    // Replaces path by the storage written as a sector file, through a lib::DurableFile, so that a
    // failed write leaves the old file as it was. Holds the exclusive lock on an existing path
    // meanwhile unless locking_disabled. Whoever reads the file, adds to it and writes it back keeps
    // other writers out from the read to the end of the write (the merge holds its WellLock).
    void write_file(const std::string& path) const;
    // write_file with the records that records hands to its argument, in that order, in place of the
    // storage's own: each as wide as the storage's parameters, 0.0 for the values it lacks. Waits for
    // the lock as wait says (a merge: until its run is asked to end). Throws as write_file does, and
    // what records throws; the file is then as it was.
    void write_file(const std::string& path, const RecordSource& records,
                    const lib::io::LockWait& wait) const;
    // write_file, for a storage read from a sector file or a compressed form; else nothing.
    void save(const std::string& path) const;

    // The named text values of the file.
    FileStorageTextValues text_values;
    // True once read from a sector file or a compressed form; false after opening an older file.
    bool sector_format = false;

private:
    // add_param without extending the records.
    std::int32_t find_or_append_param(const FileStorageParam& param);
    // What became of one sector. taken: read as data (a record skipped as a gap or by its time
    // included); doubtful: read, but a record whose values are out of range, which damage also
    // gives; passed_over: not read, by its length (a text without its end, a sector cut off by the
    // end of the file); damage: it does not hold together; misfit: a record or compact record that
    // does not fit the parameter table before it but the one before that, which shows that table
    // to have been read from damaged bytes.
    enum class SectorVerdict { taken, doubtful, passed_over, damage, misfit };
    // The storage as it was before a parameter table that no record has fitted yet.
    struct TableMark {
        std::int64_t position = 0; // of the table's header
        std::int64_t taken_bytes = 0;
        std::int32_t records = 0;
        std::int32_t params = 0;
        std::int32_t columns = 0;
        std::array<std::int32_t, k_max_params> column_map{};
        FileStorageTextValues text_values;
        std::size_t remarks = 0;
        bool gap = false;
    };
    // In is at the sector's payload; the sector starts at start.
    SectorVerdict read_sector(lib::io::InputMappedFile& in, std::int64_t start, std::int32_t kind,
                              std::int32_t length, bool& gap);
    SectorVerdict read_record_sector(lib::io::InputMappedFile& in, std::int32_t length, bool& gap);
    SectorVerdict read_param_sector(lib::io::InputMappedFile& in, std::int64_t start, std::int32_t length,
                                    bool gap);
    SectorVerdict read_text_sector(lib::io::InputMappedFile& in, std::int32_t length);
    SectorVerdict read_remark_sector(lib::io::InputMappedFile& in, std::int32_t length);
    SectorVerdict read_compact_record_sector(lib::io::InputMappedFile& in, std::int32_t length);
    // Takes back everything read since the pending table, the table too.
    void take_back_table(bool& gap);
    // Takes the storage back to what it held at mark.
    void take_back_to(const TableMark& mark);
    // The reading loop of read_sectors over the opened file.
    void read_sectors(lib::io::InputMappedFile& in);
    // Hands the records held to the sink and drops them, while reading with a sink.
    void hand_over();
    struct SectorPayloads;
    // path names the file in messages; it may be empty.
    SectorPayloads sector_payloads(const std::string& path) const;
    template <class Indices>
    void write_sectors(lib::io::BinaryOutputStream& out, const SectorPayloads& payloads,
                       const Indices& records) const;
    template <class Indices>
    void write_record_sectors(lib::io::BinaryOutputStream& out, const Indices& records) const;
    // Writes the parameter sector, what write_records writes and the text sectors to a replacement
    // of path.
    template <class WriteRecords>
    void write_file_of(const std::string& path, const WriteRecords& write_records,
                       const lib::io::LockWait& wait) const;
    void write_text_sectors(lib::io::BinaryOutputStream& out, const SectorPayloads& payloads) const;
    // Stores the values of one record's columns at their storage indices.
    void put_columns(std::span<float> row, const float* columns, std::int32_t count) const;

    std::uint32_t range_from = 0;
    std::uint32_t range_to = 0xFFFFFFFF;
    RecordTable table;
    // For each column of the parameter sector read last, its parameter's index; -1 for none.
    std::array<std::int32_t, k_max_params> column_map;
    std::vector<FileStorageParam> params;
    std::int32_t sector_param_count = 0; // columns of the parameter sector read last
    std::vector<std::string> warnings;
    std::vector<SimpleRemark> remark_list;
    // While a sector file is read: the last table no record has fitted yet, and the bytes of the
    // sectors read as data so far.
    std::optional<TableMark> pending_table;
    std::int64_t taken_bytes = 0;
    ReadSummary summary;
    // While a sector file is read with open(path, take): take, the records handed to it so far, and
    // how many of those the storage still holds (the first ones, when take threw).
    const RecordVisitor* sink = nullptr;
    std::int32_t records_handed = 0;
    std::int32_t held_handed = 0;
};
