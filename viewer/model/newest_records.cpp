#include "viewer/model/newest_records.h"

#include "library/fileworks.h"
#include "realtime/sector_tail.h"

#include <filesystem>

bool shows_newest_first(const std::string& path) {
    const auto extension = lib::lower_extension(path);
    if (extension != ".realtim" && extension != ".realdep" && extension != ".reallag" && extension != ".rtm")
        return false;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return !error && size > 2 * static_cast<std::uintmax_t>(k_newest_bytes);
}

std::shared_ptr<const RealtimeDocument> read_newest_records(const std::string& path) {
    OpenedFile opened{std::make_unique<FileStorage>(), index_kind_of(path), {}};
    try {
        if (!read_newest_sectors(*opened.storage, path, k_newest_bytes) || opened.storage->record_count() == 0)
            return nullptr;
    } catch (const std::exception&) {
        return nullptr; // the whole read reports what is wrong with the file
    }
    return std::make_shared<const RealtimeDocument>(path, std::move(opened));
}
