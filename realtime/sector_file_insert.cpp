// Late records put at their place in time: in place under the append journal, or in a streaming
// replacement of the file.

#include "realtime/sector_file_insert.h"

#include "library/durable_file.h"
#include "library/io/file_descriptor.h"
#include "library/io/memory_streams.h"
#include "library/io/os_file.h"
#include "realtime/file_storage.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A rewrite in place writes what follows the place twice (journal and file) and holds it in memory;
// beyond this, or beyond a quarter of the file, a replacement costs less.
constexpr std::int64_t k_most_rewritten_in_place = 64 << 20;
// What a replacement reads and writes at a time.
constexpr std::size_t k_block_bytes = 1 << 20;

[[noreturn]] void fail(const std::string& what, int error) {
    throw FileStorageException(what + ": " + std::strerror(error));
}

std::uint32_t time_of(const char* sector) {
    std::uint32_t time;
    std::memcpy(&time, sector + sector::k_header_size, sizeof time);
    return time;
}

// The file's record sectors merged with the arriving ones into out: an arriving record goes before the
// first record of the file whose time is above its own. The file's records come block by block, in
// their order; with a wider parameter table each gets 0.0 for the new columns.
class RecordMerge {
public:
    RecordMerge(const std::string& path, std::string_view arrived, std::int64_t old_size,
                std::int64_t new_size, std::string& out)
        : path(path), arrived(arrived), old_size(old_size), new_size(new_size), out(out) {}

    void old_records(const char* sectors, std::int64_t count) {
        for (std::int64_t i = 0; i < count; ++i) {
            const char* sector = sectors + i * old_size;
            const auto header = sector::header_of(reinterpret_cast<const unsigned char*>(sector));
            if (header.kind != sector::k_record || header.length != old_size - sector::k_header_size)
                throw FileStorageException("Файл " + path +
                                           " изменился во время слияния: его записи не там, где были");
            const auto time = time_of(sector);
            while (next < arrived.size() && time_of(arrived.data() + next) < time)
                put_arrived();
            put_old(sector);
        }
    }

    void finish() {
        while (next < arrived.size())
            put_arrived();
    }

private:
    void put_arrived() {
        out.append(arrived.data() + next, static_cast<std::size_t>(new_size));
        next += static_cast<std::size_t>(new_size);
    }

    void put_old(const char* sector) {
        if (old_size == new_size) {
            out.append(sector, static_cast<std::size_t>(old_size));
            return;
        }
        const auto payload = new_size - sector::k_header_size;
        const char header[sector::k_header_size] = {sector[0], static_cast<char>(payload & 0xFF),
                                                    static_cast<char>(payload >> 8)};
        out.append(header, sizeof header);
        constexpr auto count_at = sector::k_header_size + sector::k_record_head_size - 1;
        out.append(sector + sector::k_header_size, count_at - sector::k_header_size);
        out.push_back(static_cast<char>((new_size - sector::record_sector_size(0)) / 4));
        out.append(sector + count_at + 1, static_cast<std::size_t>(old_size - count_at - 1));
        out.append(static_cast<std::size_t>(new_size - old_size), '\0');
    }

    const std::string& path;
    std::string_view arrived;
    std::size_t next = 0;
    std::int64_t old_size;
    std::int64_t new_size;
    std::string& out;
};

// Reads count bytes at offset of fd into bytes; throws naming the file when they are not all there.
void read_exactly(int fd, const std::string& path, void* bytes, std::size_t count, std::int64_t offset) {
    if (const int error = lib::io::read_all_at(fd, bytes, count, offset))
        fail("Невозможно прочитать файл " + path, error);
}

// The replacement: the bytes before the place copied as they are (or, with a new parameter table,
// that table and every record widened), then the merged records and the text sectors.
void replace_with_merged(const std::string& path, const RecordSectors& sectors, const FileStorage& storage,
                         std::string_view arrived, std::string_view texts, std::int64_t place,
                         const lib::io::LockWait& wait) {
    const auto new_size = sector::record_sector_size(storage.param_count());
    const bool same_table = new_size == sectors.record_size;
    lib::DurableFile file(path);
    // Readers that lock keep the old file while they read it.
    lib::io::OSFile target_lock;
    if (!FileStorage::locking_disabled(path))
        target_lock.open(path, lib::io::OpenMode::append, wait);
    const lib::io::FileDescriptor reader(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!reader.is_open())
        fail("Невозможно прочитать файл " + path, errno);

    std::string out;
    out.reserve(k_block_bytes + static_cast<std::size_t>(new_size));
    const auto flush = [&] {
        file.write(out.data(), out.size());
        out.clear();
    };
    std::int64_t first_merged = 0;
    if (same_table) {
        first_merged = place;
        for (std::int64_t at = 0; at < sectors.offset(place); at += static_cast<std::int64_t>(out.size())) {
            flush();
            out.resize(
                static_cast<std::size_t>(std::min<std::int64_t>(k_block_bytes, sectors.offset(place) - at)));
            read_exactly(reader.get(), path, out.data(), out.size(), at);
        }
        flush();
    } else {
        out = parameter_sector(storage);
    }
    RecordMerge merge(path, arrived, sectors.record_size, new_size, out);
    std::vector<char> block;
    const auto per_block =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(k_block_bytes) / sectors.record_size);
    for (auto first = first_merged; first < sectors.count(); first += per_block) {
        const auto count = std::min(per_block, sectors.count() - first);
        block.resize(static_cast<std::size_t>(count * sectors.record_size));
        read_exactly(reader.get(), path, block.data(), block.size(), sectors.offset(first));
        merge.old_records(block.data(), count);
        flush();
    }
    merge.finish();
    out.append(texts);
    flush();
    file.commit();
}

} // namespace

RecordTimes::RecordTimes(const std::string& path, const RecordSectors& sectors)
    : path(path), sectors(sectors), fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd < 0)
        fail("Невозможно прочитать файл " + path, errno);
}

RecordTimes::~RecordTimes() {
    close(fd);
}

std::uint32_t RecordTimes::at(std::int64_t index) {
    std::uint32_t time;
    read_exactly(fd, path, &time, sizeof time, sectors.offset(index) + sector::k_header_size);
    return time;
}

std::int64_t RecordTimes::first_after(std::uint32_t time, std::int64_t from) {
    const auto end = count();
    if (from >= end || at(from) > time)
        return std::min(from, end);
    // at(low) <= time; the step doubles until a record after time or the end is passed.
    std::int64_t low = from;
    std::int64_t step = 1;
    while (low + step < end && at(low + step) <= time) {
        low += step;
        step *= 2;
    }
    std::int64_t high = std::min(low + step, end);
    while (high - low > 1) {
        const auto middle = low + (high - low) / 2;
        (at(middle) <= time ? low : high) = middle;
    }
    return high;
}

void RecordTimes::read_block(std::int64_t first, std::int64_t records, std::vector<char>& block) {
    block.resize(static_cast<std::size_t>(records * sectors.record_size));
    read_exactly(fd, path, block.data(), block.size(), sectors.offset(first));
}

std::int64_t insert_records(const std::string& path, const RecordSectors& sectors, std::int32_t file_params,
                            const FileStorage& storage, std::span<const std::int32_t> arrived,
                            std::int64_t place, const lib::io::LockWait& wait) {
    // The arriving record sectors, then the text sectors; everything that can be refused is refused
    // here, before the file is touched.
    lib::io::BinaryMemoryOutputStream written(1 << 16);
    storage.write_records_and_texts(written, arrived);
    const auto new_size = sector::record_sector_size(storage.param_count());
    const std::string_view all(written.data(), written.size());
    const auto arrived_bytes = all.substr(0, arrived.size() * static_cast<std::size_t>(new_size));
    const auto texts = all.substr(arrived_bytes.size());

    const bool same_table = storage.param_count() == file_params;
    const auto params_end =
        same_table ? sectors.params_end : static_cast<std::int64_t>(parameter_sector(storage).size());
    const auto records_end =
        params_end + new_size * (sectors.count() + static_cast<std::int64_t>(arrived.size()));

    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        fail("Невозможно прочитать файл " + path, errno);
    const auto follows = status.st_size - sectors.offset(place);
    if (!same_table || follows > k_most_rewritten_in_place || follows > status.st_size / 4) {
        replace_with_merged(path, sectors, storage, arrived_bytes, texts, place, wait);
        return records_end;
    }
    rewrite_tail_in_place(
        path, sectors.offset(place),
        [&](const std::string& old_tail) {
            const auto old_records = (sectors.count() - place) * sectors.record_size;
            if (static_cast<std::int64_t>(old_tail.size()) <= old_records ||
                !text_sectors_only(std::string_view(old_tail).substr(static_cast<std::size_t>(old_records))))
                throw FileStorageException("Файл " + path +
                                           " изменился во время слияния: его текстовые секторы не там, "
                                           "где заканчиваются записи");
            std::string merged;
            merged.reserve(static_cast<std::size_t>(old_records) + arrived_bytes.size() + texts.size());
            RecordMerge merge(path, arrived_bytes, sectors.record_size, new_size, merged);
            merge.old_records(old_tail.data(), sectors.count() - place);
            merge.finish();
            merged.append(texts);
            return merged;
        },
        wait);
    return records_end;
}
