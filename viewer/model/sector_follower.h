#pragma once

// Following a sector file that grows while it is shown. The merge appends to a well file in place:
// it writes the new record sectors where the file's text sectors began and then the text sectors
// again. The follower keeps where those text sectors begin and, when the file has grown, reads from
// there to the end only: the new records once each, and the texts anew. Anything else done to the
// file (another file put in its place, a shorter file, a change before the texts, bytes that are not
// sectors) asks for the file to be read anew.
//
// Plain C++ with no Qt: one look at a time, on any thread; the records read stay in reader() until
// the next look.

#include "realtime/file_storage.h"

#include <cstdint>
#include <string>

class SectorFollower {
public:
    enum class Change {
        none,      // nothing new (or an append still being written: look again)
        grown,     // new records from first_new() on in reader(), and its text values as they now are
        rewritten, // read the whole file anew
    };

    // Follows path as it is now, its records already read by the caller.
    explicit SectorFollower(std::string path);
    SectorFollower(const SectorFollower&) = delete;
    SectorFollower& operator=(const SectorFollower&) = delete;

    Change look();

    const FileStorage& reader() const { return storage; }
    std::int32_t first_new() const { return first; }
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
    static bool identify(const std::string& path, Identity& identity);

    std::string path;
    Identity known;
    bool followable = false; // a parameter table first and text sectors found at the end
    std::int64_t table_end = 0;
    std::int64_t record_size = 0;
    std::int64_t texts_start = 0;
    std::int32_t first = 0;
    std::int64_t read_bytes = 0;
    std::int32_t failed_looks = 0; // in a row, at the same size: an append takes no longer than that
    FileStorage storage;           // the parameter table, then every sector read since
};
