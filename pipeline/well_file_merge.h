#pragma once

// One merge of newly arrived records into a well file, by the cheaper of two ways that give the same
// bytes. A file this system wrote and the well-file index vouches for is appended to: only its
// parameter and text sectors are read, its largest record time comes from the index, and the new
// records are written after its records in place. The index is trusted only while the file's last
// record, where the index says the records end, holds the largest time the index gives. Any other
// file (one from a station, damaged, with remarks or compact records, changed since, with records
// out of time order), or new parameters arriving, is read and rewritten whole. Either way the index
// learns the file written, so the next merge can append.
//
// The merge, for a well file path:
//     WellFileMerge well(path, index);    // puts back an interrupted append first
//     well.read(storage);                 // what the merge must know of the file
//     storage.set_time_range(well.largest_time(storage) + 2, ...); storage.open(arrived);
//     if (storage.record_count() > before) well.save(storage);

#include "pipeline/well_file_index.h"

#include <cstdint>
#include <optional>
#include <string>

class FileStorage;

class WellFileMerge {
public:
    // Throws FileStorageException naming the file when an interrupted append cannot be put back.
    WellFileMerge(std::string path, WellFileIndex& index);

    // The report's line about a journal of an interrupted append that did not belong to the file
    // and was set aside unapplied; none when there was no such journal.
    const std::optional<std::string>& journal_set_aside() const { return unmatched_journal; }

    // Reads into the empty storage what the merge needs: the parameters and text values alone when
    // the file can be appended to, else the whole file (the errors of FileStorage::open).
    void read(FileStorage& storage);

    // The largest record time of the file (read after read).
    std::uint32_t largest_time(const FileStorage& storage) const;

    // Writes the merged storage: appends its records when the file can be appended to and no
    // parameter arrived, else rewrites the whole file. Throws as FileStorage::write_file does.
    void save(FileStorage& storage);

private:
    void rewrite(const FileStorage& storage);
    void record_in_index(WellFileIndex::Entry entry);

    std::string path;
    WellFileIndex& index;
    std::optional<std::string> unmatched_journal;
    std::optional<WellFileIndex::Entry> appendable; // the index's entry while the file can be appended to
    std::int32_t file_params = 0;                   // parameters of the file, when appendable
};
