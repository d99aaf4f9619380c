#include "viewer/model/sector_records.h"

#include "realtime/sector_file_append.h"
#include "realtime/sector_tail.h"

#include <filesystem>
#include <limits>

namespace {

// The end of a file is searched this far back for where its text sectors begin.
constexpr std::int64_t k_texts_search_bytes = 256 << 10;

} // namespace

std::unique_ptr<SectorRecords> SectorRecords::open(const std::string& path, FileStorage& header) {
    const auto texts_start = trailing_texts_start(path, k_texts_search_bytes);
    const auto sectors = texts_start ? record_sectors_of(path, *texts_start) : std::nullopt;
    if (!sectors || sectors->count() > std::numeric_limits<std::int32_t>::max())
        return nullptr;
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
    header.read_sector_range(path, 0, sectors->params_end);
    header.read_sector_range(path, sectors->records_end, size);
    if (header.record_count() != 0)
        return nullptr;
    std::unique_ptr<SectorRecords> opened(new SectorRecords(path, sectors->params_end, sectors->record_size,
                                                            static_cast<std::int32_t>(sectors->count())));
    opened->read_bytes =
        sectors->params_end + (size - sectors->records_end) + std::min(size, k_texts_search_bytes);
    return opened;
}

std::unique_ptr<FileStorage> SectorRecords::block_storage() const {
    auto block = std::make_unique<FileStorage>();
    block->read_sector_range(path, 0, table_end);
    read_bytes += table_end;
    return block;
}

void SectorRecords::read(std::int32_t first, std::int32_t count, FileStorage& block) const {
    block.reset_records(0);
    const auto from = table_end + first * record_size;
    const auto to = from + count * record_size;
    read_bytes += to - from;
    // One short read: it opens the file, holds its shared lock while it reads, and lets go.
    block.read_sector_range(path, from, to);
    if (block.record_count() != count)
        throw FileStorageException("Файл " + path + " изменён: на месте записей " + std::to_string(first) +
                                   "-" + std::to_string(first + count - 1) + " другие секторы");
}
