// Writing the storage as a sector file, and replacing a file on disk only once its successor is
// completely written and on the disk.

#include "library/durable_file.h"
#include "library/io/memory_streams.h"
#include "library/io/os_file.h"
#include "library/io/output_file_stream.h"
#include "realtime/file_storage.h"
#include "realtime/sector_format.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {

void write_sector(lib::io::BinaryOutputStream& out, std::int32_t kind, const char* payload,
                  std::uint32_t size) {
    const char header[sector::k_header_size] = {static_cast<char>(kind), static_cast<char>(size & 0xFF),
                                                static_cast<char>((size >> 8) & 0xFF)};
    out.write(header, sizeof header);
    out.write(payload, size);
}

// The reader takes one pair of double quotes around a value away, so a value that has them of its
// own gets a second pair.
std::string line_as_written(const std::string& line) {
    const auto equals = line.find('=');
    if (equals == std::string::npos || line.size() - equals < 3 || line[equals + 1] != '"' ||
        line.back() != '"') {
        return line;
    }
    return line.substr(0, equals + 1) + '"' + line.substr(equals + 1) + '"';
}

// The records first to last - 1 of a storage, for the loops that write them.
struct IndexRange {
    struct Iterator {
        std::int32_t index;
        std::int32_t operator*() const { return index; }
        Iterator& operator++() {
            ++index;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return index != other.index; }
    };
    std::int32_t first;
    std::int32_t last;
    Iterator begin() const { return {first}; }
    Iterator end() const { return {last}; }
};

} // namespace

// The payloads of the parameter sector and of the text sectors, made before anything is written so
// that a storage that cannot be written leaves its target untouched.
struct FileStorage::SectorPayloads {
    std::string params;
    std::vector<std::string> texts;
};

FileStorage::SectorPayloads FileStorage::sector_payloads(const std::string& path) const {
    const auto file = path.empty() ? std::string() : " " + path;
    SectorPayloads payloads;
    lib::io::BinaryMemoryOutputStream table(128);
    table << static_cast<std::uint8_t>(param_count());
    for (const auto& param : params) {
        table << param.texts[0] << param.texts[2] << param.texts[1] << param.key << param.low << param.high;
    }
    if (table.size() > sector::k_max_payload) {
        throw FileStorageException("Таблица параметров (" + std::to_string(table.size()) +
                                   " байт) не помещается в сектор файла" + file + ", вмещающий " +
                                   std::to_string(sector::k_max_payload) + " байт");
    }
    payloads.params.assign(table.data(), table.size());

    // A text longer than one sector goes into several, each ending with a 0 byte and holding whole
    // lines, since every sector's lines are read on their own.
    std::string text;
    for (const auto& line : text_values.lines) {
        const auto written = line_as_written(line) + "\r\n";
        if (written.size() + 1 > sector::k_max_payload) {
            throw FileStorageException("Текстовое значение (" + std::to_string(written.size()) +
                                       " байт) не помещается в сектор файла" + file + ", вмещающий " +
                                       std::to_string(sector::k_max_payload) + " байт");
        }
        if (text.size() + written.size() + 1 > sector::k_max_payload) {
            payloads.texts.push_back(std::move(text) + '\0');
            text.clear();
        }
        text += written;
    }
    payloads.texts.push_back(std::move(text) + '\0');
    return payloads;
}

void FileStorage::write(lib::io::BinaryOutputStream& out) const {
    write_sectors(out, sector_payloads(""), IndexRange{0, record_count()});
}

void FileStorage::write_parameters(lib::io::BinaryOutputStream& out) const {
    const auto payloads = sector_payloads("");
    write_sector(out, sector::k_params, payloads.params.data(), payloads.params.size());
}

void FileStorage::write_records_and_texts(lib::io::BinaryOutputStream& out,
                                          std::span<const std::int32_t> records) const {
    const auto payloads = sector_payloads("");
    write_record_sectors(out, records);
    write_text_sectors(out, payloads);
}

template <class Indices>
void FileStorage::write_sectors(lib::io::BinaryOutputStream& out, const SectorPayloads& payloads,
                                const Indices& records) const {
    write_sector(out, sector::k_params, payloads.params.data(), payloads.params.size());
    write_record_sectors(out, records);
    write_text_sectors(out, payloads);
}

namespace {

// Writes records as record sectors of count values each: a record's values in order, 0.0 for those
// it lacks.
class RecordSectorWriter {
public:
    explicit RecordSectorWriter(std::int32_t count)
        : count(count), payload_size(sector::k_record_head_size + 4 * count) {
        bytes[0] = sector::k_record;
        bytes[1] = static_cast<char>(payload_size & 0xFF);
        bytes[2] = static_cast<char>(payload_size >> 8);
    }

    void write(lib::io::BinaryOutputStream& out, const FileStorageItem& item) {
        char* field = bytes + sector::k_header_size;
        const auto put = [&field](const auto& value) {
            std::memcpy(field, &value, sizeof value);
            field += sizeof value;
        };
        put(item.time);
        put(item.depth_z);
        put(item.lag_depth);
        put(item.operation);
        put(item.depth_cur);
        put(static_cast<std::uint8_t>(count));
        const auto held = std::min<std::size_t>(item.values.size(), static_cast<std::size_t>(count));
        if (held > 0) {
            std::memcpy(field, item.values.data(), 4 * held);
        }
        std::memset(field + 4 * held, 0, 4 * (count - held));
        out.write(bytes, sector::k_header_size + payload_size);
    }

private:
    std::int32_t count;
    std::uint32_t payload_size;
    char bytes[sector::k_header_size + sector::k_record_head_size + 4 * FileStorage::k_max_params];
};

} // namespace

template <class Indices>
void FileStorage::write_record_sectors(lib::io::BinaryOutputStream& out, const Indices& records) const {
    RecordSectorWriter writer(param_count());
    for (const std::int32_t i : records) {
        writer.write(out, table.item(i));
    }
}

void FileStorage::write_text_sectors(lib::io::BinaryOutputStream& out, const SectorPayloads& payloads) const {
    for (const auto& text : payloads.texts) {
        write_sector(out, sector::k_text, text.data(), text.size());
    }
}

template <class WriteRecords>
void FileStorage::write_file_of(const std::string& path, const WriteRecords& write_records,
                                const lib::io::LockWait& wait) const {
    const auto payloads = sector_payloads(path);
    lib::DurableFile file(path);
    // Readers that lock keep the old file while they read it.
    lib::io::OSFile target_lock;
    if (access(path.c_str(), F_OK) == 0 && !locking_disabled(path)) {
        target_lock.open(path, lib::io::OpenMode::append, wait);
    }
    lib::io::BinaryOutputFileStream out;
    out.open(file.temporary(), false, false);
    write_sector(out, sector::k_params, payloads.params.data(), payloads.params.size());
    write_records(out);
    write_text_sectors(out, payloads);
    out.sync();
    out.close();
    file.commit();
}

void FileStorage::write_file(const std::string& path) const {
    write_file_of(
        path,
        [&](lib::io::BinaryOutputStream& out) {
            write_record_sectors(out, IndexRange{0, record_count()});
        },
        lib::io::LockWait{});
}

void FileStorage::write_file(const std::string& path, const RecordSource& records,
                             const lib::io::LockWait& wait) const {
    write_file_of(
        path,
        [&](lib::io::BinaryOutputStream& out) {
            RecordSectorWriter writer(param_count());
            records([&](const FileStorageItem& record) { writer.write(out, record); });
        },
        wait);
}

void FileStorage::save(const std::string& path) const {
    if (sector_format) {
        write_file(path);
    }
}
