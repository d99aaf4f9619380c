#pragma once

// A realtime file as the viewer shows it: the storage the core read, the records ordered along
// their index (time, or depth for depth files) for plotting, and each parameter's range. Plain
// C++, so that tests drive it without a screen.

#include "realtime/compressed/open_realtime_file.h"

#include <cstdint>
#include <shared_mutex>
#include <string>
#include <vector>

struct ParamStats {
    float minimum = 0.0f;
    float maximum = 0.0f;
    std::int32_t count = 0; // records with a finite value
};

class RealtimeDocument {
public:
    // Throws FileStorageException naming the file when nothing of it can be read.
    explicit RealtimeDocument(const std::string& path);
    // What was read of the file at path, as it was read.
    RealtimeDocument(std::string path, OpenedFile file);

    const std::string& path() const { return file_path; }
    const OpenedFile& opened() const { return file; }
    const FileStorage& storage() const { return *file.storage; }
    IndexKind index_kind() const { return file.index; }
    const std::vector<std::string>& warnings() const { return file.warnings; }
    const std::vector<ParamStats>& stats() const { return param_stats; }

    // Records along the index: position i holds the record record_at(i), whose index value is
    // key(i); keys never decrease.
    std::int32_t size() const { return static_cast<std::int32_t>(keys.size()); }
    double key(std::int32_t position) const { return keys[static_cast<std::size_t>(position)]; }
    std::int32_t record_at(std::int32_t position) const {
        return order.empty() ? position : order[static_cast<std::size_t>(position)];
    }
    float value(std::int32_t param, std::int32_t position) const {
        return storage().record(record_at(position))->values[static_cast<std::size_t>(param)];
    }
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

private:
    std::string file_path;
    OpenedFile file;
    std::vector<double> keys;
    std::vector<std::int32_t> order; // empty when the records already run along the index
    std::vector<ParamStats> param_stats;
    mutable std::shared_mutex readers;
};
