#pragma once

// Following a sector file that grows while it is shown. The merge appends to a well file in place:
// it writes the new record sectors where the file's text sectors began and then the text sectors
// again. The follower keeps where those text sectors begin and, when the file has changed, reads from
// the last record it holds to the end: that record must still be there, as it was, and the sectors
// after it are the new records once each and the texts anew. A merge that puts late records in their
// place moves the last record on (or replaces the file), so an insertion is never taken for new
// records: the follower then starts anew at the file's end and says so, for the holder to read the
// changed part anew. Anything else (another file put in its place, a shorter file, another parameter
// table, bytes that are not sectors) asks for the file to be read anew.
//
// Every look holds the file's shared lock, as readers do, so it sees the file as a merge left it and
// never one half written; where a merge holds the file longer, the look finds nothing and the end of
// the merge is heard of. The modification time alone never makes a rewrite: an append changes it
// before the file grows, and again when it ends the file.
//
// Plain C++ with no Qt: one look at a time, on any thread; the records read stay in reader() until
// the next look.

#include "realtime/file_storage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lib::io {
class OSFile;
}

class SectorFollower {
public:
    enum class Change {
        none,      // nothing new (or an append still being written: look again)
        grown,     // new records from first_new() on in reader(), and its text values as they now are
        inserted,  // records put in among those held moved the later ones on; the parameter table is
                   // the same, the file holds record_count() records, reader() its text values
        rewritten, // read the whole file anew
    };

    // Follows path as it is now, its records already read by the caller.
    explicit SectorFollower(std::string path);
    SectorFollower(const SectorFollower&) = delete;
    SectorFollower& operator=(const SectorFollower&) = delete;

    Change look();

    const FileStorage& reader() const { return storage; }
    // Record 0 of reader() is the last one held before the look, read again to see it in its place.
    std::int32_t first_new() const { return 1; }
    // The records of the file as the last look left it.
    std::int32_t record_count() const {
        return static_cast<std::int32_t>((texts_start - table_end) / record_size);
    }
    // Bytes read from the file since the follower started, the start included.
    std::int64_t bytes_read() const { return read_bytes; }

private:
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modified_ns = 0;
        bool operator==(const Identity&) const = default;
    };
    static bool identify(int fd, Identity& identity);
    // Takes the file open as file as it now is: its table, where its texts begin, its last record and
    // texts. False when it is not a file to follow.
    bool start(lib::io::OSFile& file);
    // Reads the sectors from the last record held to size into the storage, which keeps only its
    // parameter table; false when they are not all sectors.
    bool read_from_last_record(std::int64_t size);
    // Whether record 0 of the storage is the last record held.
    bool last_record_in_place() const;
    void hold_last_record();

    std::string path;
    Identity known;
    bool followable = false; // a parameter table first, records, and text sectors found at the end
    std::int64_t table_end = 0;
    std::int64_t record_size = 0;
    std::int64_t texts_start = 0; // where the last record held ends
    // The last record held, as read: time, depths and operation, then its values.
    FileStorageItem last_fields;
    std::vector<float> last_values;
    std::string texts; // the text values held
    std::int64_t read_bytes = 0;
    std::int32_t failed_looks = 0; // in a row: an append takes no longer than that
    FileStorage storage;           // the parameter table, and the sectors of the last look
};
