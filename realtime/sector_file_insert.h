#pragma once

// Putting late records into a sector file this system wrote (one parameter sector, record sectors of
// that table's width, then the text sectors) at their place in time, without reading the whole file
// into memory. The records arriving are merged with the file's from the place of the earliest of
// them on: an arriving record goes after every record of the file up to its time, so a file in time
// order stays so, and its records keep their order among themselves in any case. For a storage
// holding the file's parameters (first, in its order) and the text values the file is to have, the
// result is byte for byte what writing the merged records whole would give.
//
// Two ways, by what follows that place. When little does, the file is rewritten in place from there
// under the append journal (sector_file_append.h). When much does, or the parameter table changes
// (new parameters: every record gets them, as 0.0), a replacement is written through a
// lib::DurableFile, streaming: the bytes before the place are copied, and the file's records after it
// are read in blocks as they are merged. Either way a crash leaves the old file or the new one.

#include "realtime/sector_file_append.h"
#include "realtime/sector_format.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

class FileStorage;

// Reads the times of a file's record sectors, each with one positioned read, or all of them in blocks.
class RecordTimes {
public:
    // Throws FileStorageException naming the file when it cannot be opened.
    RecordTimes(const std::string& path, const RecordSectors& sectors);
    ~RecordTimes();
    RecordTimes(const RecordTimes&) = delete;
    RecordTimes& operator=(const RecordTimes&) = delete;

    std::int64_t count() const { return sectors.count(); }
    // The time of record index. Throws FileStorageException naming the file when it cannot be read.
    std::uint32_t at(std::int64_t index);
    // In a file in time order: the first record from index from on whose time is above time (count()
    // when none), found by galloping from there, so that ascending searches cost little.
    std::int64_t first_after(std::uint32_t time, std::int64_t from);
    // The time of every record in file order, read 1 MiB at a time.
    template <class Visit> void each(Visit visit);

private:
    void read_block(std::int64_t first, std::int64_t count, std::vector<char>& block);

    std::string path;
    RecordSectors sectors;
    int fd = -1;
};

template <class Visit> void RecordTimes::each(Visit visit) {
    std::vector<char> block;
    const std::int64_t per_block = std::max<std::int64_t>(1, (1 << 20) / sectors.record_size);
    for (std::int64_t first = 0; first < count(); first += per_block) {
        const auto records = std::min(per_block, count() - first);
        read_block(first, records, block);
        for (std::int64_t i = 0; i < records; ++i) {
            std::uint32_t time;
            std::memcpy(&time, block.data() + i * sectors.record_size + sector::k_header_size, sizeof time);
            visit(first + i, time);
        }
    }
}

// Puts the records of storage listed in arrived (in time order) into path, whose record sectors are
// sectors and hold file_params columns, from record index place on (where the earliest of them
// goes). storage holds the file's parameters first, in its order, then any new ones, and the text
// values the file is to have. Waits for the file's lock as wait says. Returns where the record
// sectors now end. Throws naming the file when it cannot be done; the file then is as it was (or, in
// place, keeps its journal for the next restore).
std::int64_t insert_records(const std::string& path, const RecordSectors& sectors, std::int32_t file_params,
                            const FileStorage& storage, std::span<const std::int32_t> arrived,
                            std::int64_t place, const lib::io::LockWait& wait);
