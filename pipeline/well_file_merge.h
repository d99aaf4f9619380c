#pragma once

// One merge of an arrived file's records into a well file. A well is the union of its packages,
// whatever order they arrive in: a record is held by the well when the well has a record within one
// second of its time, and the records it lacks go in at their place in time (after every record of
// the well up to their time). Records of the arrived file that go back in time (a station clock set
// back) are held also by the file's own records taken before them, so that a stretch sent twice goes
// in once.
//
// The cheapest way that gives the same bytes is taken. A file this system wrote and the well-file
// index vouches for is not read whole: its parameter and text sectors are read, its largest record
// time comes from the index, the place of late records is searched for over its record sectors (or,
// in a file not known to be in time order, found in one reading of their times in blocks), and
// records after its newest are appended in place; late records are put in place or the file replaced,
// streaming (realtime/sector_file_insert.h). The index is trusted only while the file's last record,
// where the index says the records end, holds the largest time the index gives. A file it cannot vouch
// for is read once, in blocks (realtime/sector_file_scan.h): laid out as this system writes it, it is
// merged into the same way. Any other file (damaged, with remarks, compact records or more than one
// parameter table) is read and rewritten whole, streaming: its records are read once to learn their
// count and newest time, once more to find which arriving records it holds (when any could be), and
// once more as the replacement is written, so that a merge holds no more of them than a short run
// the reading of damage may yet take back. Either way the index learns the file written, so the
// next merge can append.
//
// The merge, for a well file path:
//     WellFileMerge well(path, index);    // puts back an interrupted append first
//     well.read(storage);                 // what the merge must know of the file
//     const auto first = storage.record_count();
//     storage.open(arrived);
//     const auto lacking = well.records_lacking(storage, first);
//     if (!lacking.empty()) well.save(storage, lacking);

#include "pipeline/well_file_index.h"
#include "realtime/file_storage.h"
#include "realtime/sector_file_append.h"
#include "realtime/sector_file_insert.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class WellFileMerge {
public:
    // Waits for the file's lock, whenever it is written, as wait says. Throws FileStorageException
    // naming the file when an interrupted append cannot be put back.
    WellFileMerge(std::string path, WellFileIndex& index, const lib::io::LockWait& wait);

    // The report's line about a journal of an interrupted append that did not belong to the file
    // and was set aside unapplied; none when there was no such journal.
    const std::optional<std::string>& journal_set_aside() const { return unmatched_journal; }

    // Reads into the empty storage what the merge needs: the parameters and text values alone when
    // the file can be appended to, else the whole file (the errors of FileStorage::open; a file whose
    // reading ran into the end of the file in the middle of damage keeps what was read, as damage).
    void read(FileStorage& storage);

    // The well's records and the largest of their times (0 when it holds none), after read.
    std::int64_t record_count() const { return well_records; }
    std::uint32_t largest_time() const { return newest; }

    // The records of storage from index first on (the arrived file's) that the well lacks, in the
    // order they go into it: by time, those of one time in the arrived file's order. Throws
    // FileStorageException naming the file when its records cannot be read.
    std::vector<std::int32_t> records_lacking(const FileStorage& storage, std::int32_t first);

    // Writes the records lacking (from records_lacking) and the storage's text values into the file.
    // Throws as FileStorage::write_file does; the file is then as it was.
    void save(const FileStorage& storage, std::span<const std::int32_t> lacking);

private:
    // Which of the ascending times asked the well holds a record within one second of.
    std::vector<bool> held(const std::vector<std::uint32_t>& asked);
    // The record index of the file before which a record of this time goes.
    std::int64_t place_of(std::uint32_t time);
    // The reader of the times of the file's record sectors, when appendable.
    RecordTimes& record_times();
    // Reads the file whole into storage, handing its records to take (a file whose damage reaches
    // its end keeps what was read before it).
    void read_whole(FileStorage& storage, const RecordVisitor& take) const;
    // Reads the file whole once more, handing its records to take; throws FileStorageException naming
    // the file when it no longer gives the records and parameters it gave first.
    void read_whole_again(const RecordVisitor& take) const;
    // Writes the file anew: its records, read once more, and the records lacking at their place.
    void rewrite(const FileStorage& storage, std::span<const std::int32_t> lacking);
    void record_in_index(WellFileIndex::Entry entry);

    std::string path;
    WellFileIndex& index;
    lib::io::LockWait wait;
    std::optional<std::string> unmatched_journal;
    std::optional<WellFileIndex::Entry> appendable; // the index's entry while the file can be appended to
    std::optional<RecordSectors> sectors;           // of the file, when appendable
    std::int32_t file_params = 0;                   // parameters of the file
    bool whole = false; // the file is read and rewritten whole, its records streaming past each time
    std::int64_t well_records = 0;
    std::uint32_t newest = 0;
    std::optional<RecordTimes> file_times;
};
