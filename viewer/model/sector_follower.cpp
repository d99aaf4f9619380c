#include "viewer/model/sector_follower.h"

#include "library/io/input_mapped_file.h"
#include "realtime/sector_format.h"
#include "realtime/sector_tail.h"

#include <sys/stat.h>

namespace {

// The end of a file is searched this far back for where its text sectors begin.
constexpr std::int64_t k_texts_search_bytes = 256 << 10;
// Looks (about a second apart) after which added bytes that still are not sectors are no append.
constexpr std::int32_t k_looks_for_an_append = 3;

} // namespace

bool SectorFollower::identify(const std::string& path, Identity& identity) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return false;
    identity = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                status.st_size,
                static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
    return true;
}

SectorFollower::SectorFollower(std::string followed) : path(std::move(followed)) {
    if (!identify(path, known))
        return;
    try {
        const auto texts = trailing_texts_start(path, k_texts_search_bytes);
        read_bytes += std::min(known.size, k_texts_search_bytes);
        std::int8_t kind = 0;
        std::int16_t length = 0;
        {
            lib::io::InputMappedFile in;
            in.open(path, false);
            in >> kind >> length;
        }
        if (!texts || kind != sector::k_params || length < 1)
            return;
        table_end = sector::k_header_size + length;
        storage.read_sector_range(path, 0, table_end);
        read_bytes += std::min(known.size, lib::io::InputMappedFile::k_buffer_size);
        record_size = sector::k_header_size + sector::k_record_head_size + 4 * storage.param_count();
        texts_start = *texts;
        followable = true;
    } catch (const std::exception&) {
        followable = false; // not a file to follow: any change reads it anew
    }
}

SectorFollower::Change SectorFollower::look() {
    Identity now;
    if (!identify(path, now) || now == known)
        return Change::none; // gone for the moment of a rename, or as it was
    if (!followable || now.device != known.device || now.inode != known.inode || now.size <= known.size)
        return Change::rewritten;
    first = storage.record_count();
    storage.text_values.clear(); // the file's texts are those after its records, read anew
    try {
        storage.read_sector_range(path, texts_start, now.size);
    } catch (const std::exception&) {
        // Bytes that are not sectors: an append being written, or the file changed otherwise. What
        // was decoded of them is dropped with the rest; the table is read again for the next look.
        if (++failed_looks >= k_looks_for_an_append)
            return Change::rewritten;
        try {
            storage.clear();
            storage.read_sector_range(path, 0, table_end);
            read_bytes += std::min(now.size, lib::io::InputMappedFile::k_buffer_size);
        } catch (const std::exception&) {
            return Change::rewritten;
        }
        return Change::none;
    }
    read_bytes += now.size - texts_start;
    failed_looks = 0;
    // The merge appends record sectors only: the texts now begin after the new ones.
    texts_start += record_size * (storage.record_count() - first);
    known = now;
    return Change::grown;
}
