// Appending records to a sector file in place, its journal, and putting an interrupted append back.

#include "realtime/sector_file_append.h"

#include "library/durable_file.h"
#include "library/io/input_mapped_file.h"
#include "library/io/memory_streams.h"
#include "library/io/os_file.h"
#include "realtime/file_storage.h"
#include "realtime/sector_format.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The journal: this mark, the file's device and inode, where its records end and its old length
// (64 bits each, little-endian as the machine), then the old bytes from the end of the records on.
constexpr char k_journal_mark[8] = {'T', 'V', 'X', 'A', 'P', 'P', 'N', '1'};
constexpr std::int64_t k_journal_head_size = sizeof k_journal_mark + 4 * 8;

struct Journal {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t records_end = 0;
    std::int64_t old_size = 0;
    std::string tail;
};

[[noreturn]] void fail(const std::string& what, int error) {
    throw FileStorageException(what + ": " + std::strerror(error));
}

// A plain descriptor closed when it goes out of scope.
struct Descriptor {
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

bool read_at(int fd, void* bytes, std::int64_t count, std::int64_t offset) {
    auto* target = static_cast<char*>(bytes);
    while (count > 0) {
        const auto got = ::pread(fd, target, static_cast<std::size_t>(count), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        target += got;
        count -= got;
        offset += got;
    }
    return true;
}

// 0 when all bytes are written, else the error.
int write_at(int fd, const char* bytes, std::int64_t count, std::int64_t offset) {
    while (count > 0) {
        const auto written = ::pwrite(fd, bytes, static_cast<std::size_t>(count), offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : ENOSPC;
        bytes += written;
        count -= written;
        offset += written;
    }
    return 0;
}

struct SectorHeader {
    std::int32_t kind = 0;
    std::int32_t length = 0; // of the payload
};

SectorHeader header_of(const unsigned char* bytes) {
    return {static_cast<std::int8_t>(bytes[0]), static_cast<std::int16_t>(bytes[1] | bytes[2] << 8)};
}

bool read_header(int fd, std::int64_t offset, SectorHeader& header) {
    unsigned char bytes[sector::k_header_size];
    if (!read_at(fd, bytes, sizeof bytes, offset))
        return false;
    header = header_of(bytes);
    return header.length >= 1;
}

// Whether bytes are one or more whole text sectors and nothing else.
bool text_sectors_only(const std::string& bytes) {
    std::size_t at = 0;
    while (at + sector::k_header_size <= bytes.size()) {
        const auto header = header_of(reinterpret_cast<const unsigned char*>(bytes.data() + at));
        if (header.kind != sector::k_text || header.length < 1)
            return false;
        at += sector::k_header_size + header.length;
    }
    return !bytes.empty() && at == bytes.size();
}

std::string folder_of(const std::string& path) {
    return path.substr(0, path.find_last_of('/') + 1);
}

void sync_folder(const std::string& path) {
    const auto folder = folder_of(path);
    Descriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.fd >= 0)
        fsync(fd.fd);
}

void write_journal(const std::string& path, const Journal& journal) {
    lib::DurableFile file(append_journal_path(path), 0600);
    file.write(k_journal_mark, sizeof k_journal_mark);
    for (const std::uint64_t field :
         {journal.device, journal.inode, static_cast<std::uint64_t>(journal.records_end),
          static_cast<std::uint64_t>(journal.old_size)})
        file.write(&field, sizeof field);
    file.write(journal.tail.data(), journal.tail.size());
    file.commit();
}

void remove_journal(const std::string& path) {
    const auto journal = append_journal_path(path);
    if (unlink(journal.c_str()) != 0 && errno != ENOENT)
        fail("Невозможно удалить журнал дописывания " + journal, errno);
    sync_folder(path);
}

// The old text sectors back after the records and the old length: the file as it was.
int put_back(int fd, const Journal& journal) {
    if (const int error = write_at(fd, journal.tail.data(), journal.tail.size(), journal.records_end))
        return error;
    if (ftruncate(fd, journal.old_size) != 0 || fsync(fd) != 0)
        return errno;
    return 0;
}

// The well file opened for writing, with its exclusive lock unless locking is switched off there.
void open_for_writing(const std::string& path, lib::io::OSFile& file) {
    file.open(path, lib::io::OpenMode::append, !FileStorage::locking_disabled(path));
}

} // namespace

std::string append_journal_path(const std::string& path) {
    const auto slash = path.find_last_of('/') + 1;
    return path.substr(0, slash) + "." + path.substr(slash) + ".journal";
}

void FileStorage::read_sector_range(const std::string& path, std::int64_t from, std::int64_t to) {
    lib::io::InputMappedFile in;
    in.open(path, !locking_disabled(path));
    in.seek(from, 0);
    pending_table.reset();
    bool gap = false;
    while (in.tell() < to) {
        const auto start = in.tell();
        std::int8_t kind;
        std::int16_t length;
        in >> kind >> length;
        if (start + sector::k_header_size + length > to ||
            read_sector(in, start, kind, length, gap) != SectorVerdict::taken) {
            throw FileStorageException("Файл " + path + " повреждён: нет сектора по смещению " +
                                       std::to_string(start));
        }
    }
    sector_format = true;
}

namespace {

// Where the parameter sector of the file ends, and the size of its record sectors.
struct Widths {
    std::int64_t params_end = 0;
    std::int64_t record_size = 0;
};

std::optional<Widths> widths_of(int fd) {
    SectorHeader params;
    std::uint8_t columns = 0;
    if (!read_header(fd, 0, params) || params.kind != sector::k_params ||
        !read_at(fd, &columns, 1, sector::k_header_size)) {
        return std::nullopt;
    }
    return Widths{sector::k_header_size + params.length, sector::k_header_size + sector::k_record_head_size +
                                                             4 * static_cast<std::int64_t>(columns)};
}

} // namespace

std::optional<std::int64_t> records_end_after(const std::string& path, std::int32_t record_count) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const auto widths = fd.fd < 0 ? std::nullopt : widths_of(fd.fd);
    if (!widths)
        return std::nullopt;
    return widths->params_end + widths->record_size * record_count;
}

bool read_parameters_and_texts(const std::string& path, std::int64_t records_end, FileStorage& storage) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (fd.fd < 0 || fstat(fd.fd, &status) != 0)
        return false;
    const auto widths = widths_of(fd.fd);
    if (!widths)
        return false;
    const auto [params_end, record_size] = *widths;
    if (records_end < params_end || (records_end - params_end) % record_size != 0 ||
        records_end >= status.st_size)
        return false;
    SectorHeader last_record;
    if (records_end > params_end &&
        (!read_header(fd.fd, records_end - record_size, last_record) ||
         last_record.kind != sector::k_record || last_record.length != record_size - sector::k_header_size)) {
        return false;
    }
    std::string tail(static_cast<std::size_t>(status.st_size - records_end), '\0');
    if (!read_at(fd.fd, tail.data(), static_cast<std::int64_t>(tail.size()), records_end) ||
        !text_sectors_only(tail))
        return false;
    storage.read_sector_range(path, 0, params_end);
    storage.read_sector_range(path, records_end, status.st_size);
    return true;
}

std::int64_t append_records(const std::string& path, std::int64_t records_end, const FileStorage& storage,
                            std::int32_t first) {
    // Everything that can be refused (a text line too long for a sector) is refused before the file
    // is touched.
    lib::io::BinaryMemoryOutputStream added(1 << 16);
    storage.write_records_and_texts(added, first);
    const std::int64_t record_size = sector::k_header_size + sector::k_record_head_size +
                                     4 * static_cast<std::int64_t>(storage.param_count());
    const std::int64_t new_records_end =
        records_end + record_size * (storage.record_count() - std::max(first, 0));

    lib::io::OSFile file;
    open_for_writing(path, file);
    const int fd = file.handle();
    struct stat status {};
    if (fstat(fd, &status) != 0)
        fail("Невозможно дописать файл " + path, errno);
    Journal journal{static_cast<std::uint64_t>(status.st_dev),
                    static_cast<std::uint64_t>(status.st_ino),
                    records_end,
                    status.st_size,
                    {}};
    journal.tail.resize(static_cast<std::size_t>(std::max<std::int64_t>(status.st_size - records_end, 0)));
    {
        Descriptor reader(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (reader.fd < 0 ||
            !read_at(reader.fd, journal.tail.data(), static_cast<std::int64_t>(journal.tail.size()),
                     records_end) ||
            !text_sectors_only(journal.tail)) {
            throw FileStorageException("Файл " + path +
                                       " изменился во время слияния: его текстовые секторы не там, "
                                       "где заканчиваются записи");
        }
    }
    write_journal(path, journal);

    int error = write_at(fd, added.data(), added.size(), records_end);
    if (error == 0 && (ftruncate(fd, records_end + added.size()) != 0 || fsync(fd) != 0))
        error = errno;
    if (error != 0) {
        // The journal stays when even putting the old bytes back fails: the next merge restores.
        if (put_back(fd, journal) == 0)
            remove_journal(path);
        fail("Невозможно дописать файл " + path, error);
    }
    remove_journal(path);
    return new_records_end;
}

void restore_interrupted_append(const std::string& path) {
    const auto journal_path = append_journal_path(path);
    const auto bytes = [&] {
        Descriptor fd(::open(journal_path.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat status {};
        if (fd.fd < 0 && errno == ENOENT)
            return std::string();
        if (fd.fd < 0 || fstat(fd.fd, &status) != 0)
            fail("Невозможно прочитать журнал дописывания " + journal_path, errno);
        std::string all(static_cast<std::size_t>(status.st_size), '\0');
        if (!read_at(fd.fd, all.data(), status.st_size, 0))
            fail("Невозможно прочитать журнал дописывания " + journal_path, EIO);
        return all;
    }();
    if (bytes.empty())
        return;
    Journal journal;
    if (static_cast<std::int64_t>(bytes.size()) < k_journal_head_size ||
        std::memcmp(bytes.data(), k_journal_mark, sizeof k_journal_mark) != 0) {
        throw FileStorageException("Журнал дописывания " + journal_path + " повреждён");
    }
    const char* field = bytes.data() + sizeof k_journal_mark;
    for (auto* value :
         {&journal.device, &journal.inode, reinterpret_cast<std::uint64_t*>(&journal.records_end),
          reinterpret_cast<std::uint64_t*>(&journal.old_size)}) {
        std::memcpy(value, field, sizeof *value);
        field += sizeof *value;
    }
    journal.tail = bytes.substr(k_journal_head_size);
    if (journal.records_end < 0 ||
        journal.old_size != journal.records_end + static_cast<std::int64_t>(journal.tail.size())) {
        throw FileStorageException("Журнал дописывания " + journal_path + " повреждён");
    }

    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || static_cast<std::uint64_t>(status.st_dev) != journal.device ||
        static_cast<std::uint64_t>(status.st_ino) != journal.inode) {
        // The file the journal belongs to is gone; what stands there now was never appended to.
        remove_journal(path);
        return;
    }
    lib::io::OSFile file;
    open_for_writing(path, file);
    if (const int error = put_back(file.handle(), journal))
        fail("Невозможно восстановить файл " + path + " по журналу " + journal_path, error);
    remove_journal(path);
}
