/*
 * Decides from a sector file's name and size whether it is shown newest first, and reads its tail
 * into a document whose records are held in memory. A failed or empty read gives null, so only the
 * whole read reports the file.
 */
#include "viewer/model/newest_records.h"

#include "realtime/file_kinds.h"
#include "realtime/sector_tail.h"

#include <filesystem>

bool shows_newest_first(const std::string& path) {
    if (!is_sector_file_name(path))
        return false;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // A size that cannot be taken, as for a missing file, counts as not newest first.
    return !error && size > 2 * static_cast<std::uintmax_t>(k_newest_bytes);
}

std::shared_ptr<const RealtimeDocument> read_newest_records(const std::string& path) {
    OpenedFile opened{std::make_unique<FileStorage>(), index_kind_of(path), {}, {path}};
    try {
        if (!read_newest_sectors(*opened.storage, path, k_newest_bytes) ||
            opened.storage->record_count() == 0)
            return nullptr;
    } catch (const std::exception&) {
        return nullptr; // the whole read reports what is wrong with the file
    }
    return std::make_shared<const RealtimeDocument>(path, std::move(opened));
}
