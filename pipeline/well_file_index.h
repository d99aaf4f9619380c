#pragma once

// What the merge knows of the well files it wrote itself, so that the next merge into one can append
// to it without reading its records: the largest record time it holds, where its record sectors end
// and whether they are in time order (so that the place of a late record can be searched for). An entry is
// kept by path with the file's identity as it was right after the write (device, inode, size, modification
// and change times to the nanosecond) and is used only while the file still has that identity; a file changed
// since, by any program, has lost it (the change time cannot be set back) and is read whole. The index never
// shows among a well's files and never says what data a file holds: the parameters and text values always
// come from the file itself.
//
// The index is the file "<work folder>.wells" in the state folder, beside the run lock that keeps
// every other run with that work folder away while a run uses it. A missing or unreadable index is
// an empty one.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at path now; none when it cannot be had.
std::optional<FileIdentity> identity_of(const std::string& path);

class WellFileIndex {
public:
    struct Entry {
        std::uint32_t largest_time = 0; // of the file's records; 0 when it has none
        std::int64_t records_end = 0;   // where its text sectors begin
        bool in_time_order = false;     // no record's time is below the one before it
    };

    // Loads index_path.
    explicit WellFileIndex(std::string index_path);

    // The entry of path while the file still is the one it was recorded for.
    std::optional<Entry> find(const std::string& path) const;

    // Records the file just written at path. A change made to the file later must show in its
    // identity, so this waits, a few milliseconds at most, until the file system's clock has passed
    // the file's change time; the entry is dropped instead when it does not.
    void record(const std::string& path, Entry entry);

    // Drops the entry of path.
    void forget(const std::string& path);

    // Writes the index when it changed, once at the end of a run: a run that ends before leaves the
    // entries of the files it wrote out of date, and the next merge into those reads them whole.
    void save();

private:
    std::string index_path;
    std::map<std::string, std::pair<FileIdentity, Entry>> entries;
    bool changed = false;
};
