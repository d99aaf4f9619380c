#include "viewer/model/sector_follower.h"

#include "library/io/input_mapped_file.h"
#include "library/io/os_file.h"
#include "realtime/sector_format.h"
#include "realtime/sector_tail.h"

#include <algorithm>
#include <bit>
#include <sys/stat.h>

namespace {

// The end of a file is searched this far back for where its text sectors begin.
constexpr std::int64_t k_texts_search_bytes = 256 << 10;
// Looks (about a second apart) after which added bytes that still are not sectors are no append.
constexpr std::int32_t k_looks_for_an_append = 3;

// The file opened for reading with the shared lock readers hold, so that no merge writes it
// meanwhile.
void open_locked(lib::io::OSFile& file, const std::string& path) {
    file.open(path, lib::io::OpenMode::read, !FileStorage::locking_disabled(path));
}

// Bit for bit: a depth may be NaN, which equals nothing.
bool same(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

std::vector<FileStorageParam> table_of(const FileStorage& storage) {
    std::vector<FileStorageParam> table;
    for (std::int32_t p = 0; p < storage.param_count(); ++p)
        table.push_back(storage.param(p));
    return table;
}

} // namespace

bool SectorFollower::identify(int fd, Identity& identity) {
    struct stat status {};
    if (fstat(fd, &status) != 0)
        return false;
    identity = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                status.st_size,
                static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
    return true;
}

SectorFollower::SectorFollower(std::string followed) : path(std::move(followed)) {
    try {
        lib::io::OSFile file;
        open_locked(file, path);
        followable = start(file);
    } catch (const std::exception&) {
        followable = false; // not a file to follow: any change reads it anew
    }
}

bool SectorFollower::start(lib::io::OSFile& file) {
    if (!identify(file.handle(), known))
        return false;
    const auto texts_begin = trailing_texts_start(path, k_texts_search_bytes);
    read_bytes += std::min(known.size, k_texts_search_bytes);
    unsigned char head[sector::k_header_size + 1] = {}; // the table's header and column count
    read_bytes += static_cast<std::int64_t>(file.read_at(head, sizeof head, 0));
    const auto table = sector::first_table_of(head);
    if (!texts_begin || !table)
        return false;
    storage.clear();
    table_end = table->end;
    storage.read_sector_range(path, 0, table_end);
    read_bytes += std::min(known.size, lib::io::InputMappedFile::k_buffer_size);
    record_size = table->record_size();
    texts_start = *texts_begin;
    // A file without records is read anew on any change, as cheaply as an append to it.
    if (texts_start - record_size < table_end || !read_from_last_record(known.size) ||
        storage.record_count() != 1)
        return false;
    hold_last_record();
    texts = storage.text_values.text();
    return true;
}

bool SectorFollower::read_from_last_record(std::int64_t size) {
    storage.reset_records(0); // the table stays, read once: never again from a file being written
    storage.text_values.clear();
    const auto from = texts_start - record_size;
    read_bytes += size - from;
    try {
        storage.read_sector_range(path, from, size);
        return true;
    } catch (const std::exception&) {
        // What was decoded of bytes that are not all sectors is dropped.
        storage.reset_records(0);
        storage.text_values.clear();
        return false;
    }
}

void SectorFollower::hold_last_record() {
    const auto& last = *storage.record(storage.record_count() - 1);
    last_fields = last;
    last_fields.values = {};
    last_values.assign(last.values.begin(), last.values.end());
}

bool SectorFollower::last_record_in_place() const {
    const auto* read = storage.record(0);
    return read != nullptr && read->time == last_fields.time && same(read->depth_z, last_fields.depth_z) &&
           same(read->depth_cur, last_fields.depth_cur) && same(read->lag_depth, last_fields.lag_depth) &&
           read->operation == last_fields.operation &&
           std::equal(read->values.begin(), read->values.end(), last_values.begin(), last_values.end(), same);
}

SectorFollower::Change SectorFollower::look() {
    lib::io::OSFile file;
    try {
        open_locked(file, path);
    } catch (const std::exception&) {
        return Change::none; // gone for the moment of a rename, or held by a merge whose end is heard of
    }
    Identity now;
    if (!identify(file.handle(), now) || now == known)
        return Change::none;
    if (!followable || now.device != known.device || now.inode != known.inode || now.size < texts_start)
        return Change::rewritten;
    if (!read_from_last_record(now.size)) {
        // Bytes that are not sectors: an append being written where locks are off, or the file
        // changed otherwise.
        return ++failed_looks >= k_looks_for_an_append ? Change::rewritten : Change::none;
    }
    failed_looks = 0;
    // Records put in before it moved the last record on: what now stands after its old place are
    // records already held, not new ones. The holder reads from where they went in, by the same table.
    if (!last_record_in_place()) {
        const auto held_table = table_of(storage);
        try {
            followable = start(file);
        } catch (const std::exception&) {
            followable = false;
        }
        return followable && table_of(storage) == held_table ? Change::inserted : Change::rewritten;
    }
    known = now;
    const auto added = storage.record_count() - first_new();
    if (added == 0 && storage.text_values.text() == texts)
        return Change::none; // only its time changed
    // The merge appends record sectors only: the texts now begin after the new ones.
    texts_start += record_size * added;
    hold_last_record();
    texts = storage.text_values.text();
    return Change::grown;
}
