#include "viewer/model/sector_records.h"

#include "library/io/os_file.h"
#include "realtime/sector_file_append.h"
#include "realtime/sector_format.h"
#include "realtime/sector_tail.h"

#include <algorithm>
#include <cstring>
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
    // Column c holds parameter c only when no key comes twice.
    if (header.record_count() != 0 ||
        sector::record_sector_size(header.param_count()) != sectors->record_size)
        return nullptr;
    std::unique_ptr<SectorRecords> opened(new SectorRecords(path, sectors->params_end, sectors->record_size,
                                                            static_cast<std::int32_t>(sectors->count())));
    for (std::int32_t p = 0; p < header.param_count(); ++p)
        opened->params.push_back(header.param(p));
    opened->read_bytes =
        sectors->params_end + (size - sectors->records_end) + std::min(size, k_texts_search_bytes);
    return opened;
}

std::unique_ptr<FileStorage> SectorRecords::block_storage() const {
    auto block = std::make_unique<FileStorage>();
    for (const auto& param : params)
        block->add_param(param);
    return block;
}

void SectorRecords::read(std::int32_t first, std::int32_t count, FileStorage& block) const {
    block.reset_records(0);
    const auto from = table_end + first * record_size;
    std::vector<char> sectors(static_cast<std::size_t>(count * record_size));
    std::size_t got = 0;
    {
        // One short read: it opens the file, holds its shared lock while it reads, and lets go.
        lib::io::OSFile file;
        file.open(path, lib::io::OpenMode::read, !FileStorage::locking_disabled(path));
        got = file.read_at(sectors.data(), sectors.size(), from);
    }
    read_bytes += static_cast<std::int64_t>(got);
    const auto columns = static_cast<std::int32_t>(params.size());
    for (std::int32_t r = 0; r < count; ++r) {
        const auto* at = reinterpret_cast<const unsigned char*>(sectors.data()) + r * record_size;
        const auto header = static_cast<std::size_t>((r + 1) * record_size) <= got
                                ? sector::header_of(at)
                                : sector::Header{}; // cut short: no record
        // The record head as the reader lays it out: time, depth_z, lag_depth, operation,
        // depth_cur, value count.
        const auto* head = at + sector::k_header_size;
        if (header.kind != sector::k_record || header.length != record_size - sector::k_header_size ||
            head[sector::k_record_head_size - 1] != columns)
            fail(first + r);
        FileStorageItem fields;
        std::memcpy(&fields.time, head, 4);
        std::memcpy(&fields.depth_z, head + 4, 4);
        std::memcpy(&fields.lag_depth, head + 8, 4);
        fields.operation = head[12];
        std::memcpy(&fields.depth_cur, head + 13, 4);
        const auto row = block.values(block.add_record(fields));
        std::memcpy(row.data(), head + sector::k_record_head_size, static_cast<std::size_t>(4 * columns));
        // What a whole read takes for damage, and reads otherwise.
        if (!std::all_of(row.begin(), row.end(), sector::value_taken_as_is))
            fail(first + r);
    }
}

void SectorRecords::fail(std::int32_t record) const {
    throw FileStorageException("Файл " + path + " изменён: на месте записи " + std::to_string(record + 1) +
                               " нет записи его таблицы параметров");
}
