// Appending records to a sector file in place, its journal, and putting an interrupted append back.

#include "realtime/sector_file_append.h"

#include "library/durable_file.h"
#include "library/io/file_descriptor.h"
#include "library/io/input_mapped_file.h"
#include "library/io/memory_streams.h"
#include "library/io/os_file.h"
#include "realtime/file_storage.h"
#include "realtime/sector_chain.h"
#include "realtime/sector_format.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <numeric>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The journal: this mark, the fingerprint of the file's bytes before the append point, where its
// records end (the append point), its old length and its length once appended (64 bits each,
// little-endian as the machine), then the old bytes from the append point on. The journal is tied to
// what the file holds, not to its device and inode: a file copied over the old one keeps the inode,
// and a disk mounted again may come back under another device number.
constexpr char k_journal_mark[8] = {'T', 'V', 'X', 'A', 'P', 'P', 'N', '2'};
// The mark of the journals that named their file by device and inode.
constexpr std::string_view k_device_and_inode_journal_mark = "TVXAPPN1";
constexpr std::int64_t k_journal_head_size = sizeof k_journal_mark + 4 * 8;

struct Journal {
    std::uint64_t fingerprint = 0;
    std::int64_t records_end = 0;
    std::int64_t old_size = 0;
    std::int64_t new_size = 0;
    std::string tail;
};

[[noreturn]] void fail(const std::string& what, int error) {
    throw FileStorageException(what + ": " + std::strerror(error));
}

bool read_header(int fd, std::int64_t offset, sector::Header& header) {
    unsigned char bytes[sector::k_header_size];
    if (lib::io::read_all_at(fd, bytes, sizeof bytes, offset) != 0)
        return false;
    header = sector::header_of(bytes);
    return header.length >= 1;
}

// Flushes the entries of the folder that holds path.
void sync_folder_of(const std::string& path) {
    lib::io::sync_folder(path.substr(0, path.find_last_of('/') + 1));
}

// The bytes of the file before the append point that its fingerprint covers: the first and the last
// 64 KiB (all of them in a smaller file). They hold the parameter sector and the last records with
// their times, which no other file and no other state of this one has at the same place.
constexpr std::int64_t k_fingerprint_window = 64 << 10;

// 64-bit FNV-1a of those bytes and of the append point itself; none when they cannot be read.
std::optional<std::uint64_t> fingerprint_of(int fd, std::int64_t records_end) {
    const auto head = std::min(records_end, k_fingerprint_window);
    const auto tail_from = std::max(head, records_end - k_fingerprint_window);
    std::string bytes(static_cast<std::size_t>(head + records_end - tail_from), '\0');
    if (lib::io::read_all_at(fd, bytes.data(), static_cast<std::size_t>(head), 0) != 0 ||
        lib::io::read_all_at(fd, bytes.data() + head, static_cast<std::size_t>(records_end - tail_from),
                             tail_from) != 0)
        return std::nullopt;
    bytes.append(reinterpret_cast<const char*>(&records_end), sizeof records_end);
    std::uint64_t hash = 0xcbf29ce484222325;
    for (const char byte : bytes)
        hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3;
    return hash;
}

void write_journal(const std::string& path, const Journal& journal) {
    lib::DurableFile file(append_journal_path(path), 0600);
    file.write(k_journal_mark, sizeof k_journal_mark);
    for (const std::uint64_t field :
         {journal.fingerprint, static_cast<std::uint64_t>(journal.records_end),
          static_cast<std::uint64_t>(journal.old_size), static_cast<std::uint64_t>(journal.new_size)})
        file.write(&field, sizeof field);
    file.write(journal.tail.data(), journal.tail.size());
    file.commit();
}

void remove_journal(const std::string& path) {
    const auto journal = append_journal_path(path);
    if (unlink(journal.c_str()) != 0 && errno != ENOENT)
        fail("Невозможно удалить журнал дописывания " + journal, errno);
    sync_folder_of(path);
}

// Moves the journal of path, which does not belong to what the file holds, to the first free name
// "<journal>.unmatched", "<journal>.unmatched-2", ... so that it is never applied and nothing is
// lost; returns the line for the report, saying why.
std::string set_journal_aside(const std::string& path, const std::string& why) {
    const auto journal = append_journal_path(path);
    for (int number = 1;; ++number) {
        const auto aside = journal + ".unmatched" + (number == 1 ? "" : "-" + std::to_string(number));
        // A link never takes the place of an earlier journal set aside; where the file system has
        // no links, a rename to a name still free does the same.
        bool moved = link(journal.c_str(), aside.c_str()) == 0 && unlink(journal.c_str()) == 0;
        if (!moved && errno != EEXIST) {
            struct stat status {};
            moved = lstat(aside.c_str(), &status) != 0 && errno == ENOENT &&
                    rename(journal.c_str(), aside.c_str()) == 0;
            if (!moved)
                fail("Невозможно отложить журнал дописывания " + journal + ", не подходящий к файлу " + path,
                     errno);
        }
        if (moved) {
            sync_folder_of(path);
            return "Журнал дописывания " + journal + " не применён к файлу " + path + " (" + why +
                   ") и сохранён как " + aside;
        }
    }
}

// The old text sectors back after the records and the old length: the file as it was.
int put_back(int fd, const Journal& journal) {
    if (const int error =
            lib::io::write_fully_at(fd, journal.tail.data(), journal.tail.size(), journal.records_end).error)
        return error;
    if (ftruncate(fd, journal.old_size) != 0 || fsync(fd) != 0)
        return errno;
    return 0;
}

// The well file opened for writing, with its exclusive lock (waited for as wait says) unless locking
// is switched off there.
void open_for_writing(const std::string& path, lib::io::OSFile& file, const lib::io::LockWait& wait) {
    if (FileStorage::locking_disabled(path))
        file.open(path, lib::io::OpenMode::append, false);
    else
        file.open(path, lib::io::OpenMode::append, wait);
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
        const auto [kind, length] = sector::read_header(in);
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
    unsigned char start[sector::k_header_size + 1];
    const auto table =
        lib::io::read_all_at(fd, start, sizeof start, 0) == 0 ? sector::first_table_of(start) : std::nullopt;
    if (!table)
        return std::nullopt;
    return Widths{table->end, table->record_size()};
}

} // namespace

std::string parameter_sector(const FileStorage& storage) {
    lib::io::BinaryMemoryOutputStream table(256);
    storage.write_parameters(table);
    return std::string(table.data(), table.size());
}

std::optional<std::int64_t> records_end_after(const std::string& path, std::int32_t record_count) {
    const lib::io::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const auto widths = fd.is_open() ? widths_of(fd.get()) : std::nullopt;
    if (!widths)
        return std::nullopt;
    return widths->params_end + widths->record_size * record_count;
}

namespace {

// Whether the record sectors of the file, of the table's width, end at records_end: it lies a whole
// number of them after the parameter sector and, unless there are none, the last is a record sector.
bool records_end_at(int fd, const Widths& widths, std::int64_t records_end) {
    const auto [params_end, record_size] = widths;
    if (records_end < params_end || (records_end - params_end) % record_size != 0)
        return false;
    sector::Header last_record;
    return records_end == params_end ||
           (read_header(fd, records_end - record_size, last_record) && last_record.kind == sector::k_record &&
            last_record.length == record_size - sector::k_header_size);
}

} // namespace

bool read_parameters_and_texts(const std::string& path, std::int64_t records_end, FileStorage& storage) {
    const lib::io::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (!fd.is_open() || fstat(fd.get(), &status) != 0)
        return false;
    const auto widths = widths_of(fd.get());
    if (!widths || !records_end_at(fd.get(), *widths, records_end) || records_end >= status.st_size)
        return false;
    std::string tail(static_cast<std::size_t>(status.st_size - records_end), '\0');
    if (lib::io::read_all_at(fd.get(), tail.data(), tail.size(), records_end) != 0 ||
        !text_sectors_only(tail))
        return false;
    storage.read_sector_range(path, 0, widths->params_end);
    storage.read_sector_range(path, records_end, status.st_size);
    return true;
}

bool text_sectors_only(std::string_view bytes) {
    std::size_t at = 0;
    while (at + sector::k_header_size <= bytes.size()) {
        const auto header = sector::header_of(reinterpret_cast<const unsigned char*>(bytes.data() + at));
        if (header.kind != sector::k_text || header.length < 1)
            return false;
        at += sector::k_header_size + header.length;
    }
    return !bytes.empty() && at == bytes.size();
}

std::optional<RecordSectors> record_sectors_of(const std::string& path, std::int64_t records_end) {
    const lib::io::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const auto widths = fd.is_open() ? widths_of(fd.get()) : std::nullopt;
    if (!widths || !records_end_at(fd.get(), *widths, records_end))
        return std::nullopt;
    return RecordSectors{widths->params_end, widths->record_size, records_end};
}

std::optional<std::uint32_t> last_record_time(const std::string& path, std::int64_t records_end) {
    const lib::io::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const auto widths = fd.is_open() ? widths_of(fd.get()) : std::nullopt;
    if (!widths || !records_end_at(fd.get(), *widths, records_end))
        return std::nullopt;
    std::uint32_t time = 0;
    if (records_end > widths->params_end &&
        lib::io::read_all_at(fd.get(), &time, sizeof time,
                             records_end - widths->record_size + sector::k_header_size) != 0)
        return std::nullopt;
    return time;
}

void rewrite_tail_in_place(const std::string& path, std::int64_t from,
                           const std::function<std::string(const std::string& old_tail)>& new_tail,
                           const lib::io::LockWait& wait) {
    lib::io::OSFile file;
    open_for_writing(path, file, wait);
    const int fd = file.handle();
    struct stat status {};
    if (fstat(fd, &status) != 0)
        fail("Невозможно дописать файл " + path, errno);
    Journal journal{0, from, status.st_size, 0, {}};
    journal.tail.resize(static_cast<std::size_t>(std::max<std::int64_t>(status.st_size - from, 0)));
    {
        const lib::io::FileDescriptor reader(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        const auto fingerprint = reader.is_open() ? fingerprint_of(reader.get(), from) : std::nullopt;
        if (!fingerprint ||
            lib::io::read_all_at(reader.get(), journal.tail.data(), journal.tail.size(), from) != 0)
            fail("Невозможно прочитать файл " + path, EIO);
        journal.fingerprint = *fingerprint;
    }
    // Everything that can be refused (a text line too long for a sector, a file changed meanwhile) is
    // refused before the file is touched.
    const auto bytes = new_tail(journal.tail);
    journal.new_size = from + static_cast<std::int64_t>(bytes.size());
    write_journal(path, journal);

    int error = lib::io::write_fully_at(fd, bytes.data(), bytes.size(), from).error;
    if (error == 0 && (ftruncate(fd, journal.new_size) != 0 || fsync(fd) != 0))
        error = errno;
    if (error != 0) {
        // The journal stays when even putting the old bytes back fails: the next merge restores.
        if (put_back(fd, journal) == 0)
            remove_journal(path);
        fail("Невозможно дописать файл " + path, error);
    }
    remove_journal(path);
}

std::int64_t append_records(const std::string& path, std::int64_t records_end, const FileStorage& storage,
                            std::span<const std::int32_t> records, const lib::io::LockWait& wait) {
    lib::io::BinaryMemoryOutputStream added(1 << 16);
    storage.write_records_and_texts(added, records);
    rewrite_tail_in_place(
        path, records_end,
        [&](const std::string& old_tail) {
            if (!text_sectors_only(old_tail))
                throw FileStorageException("Файл " + path +
                                           " изменился во время слияния: его текстовые секторы не там, "
                                           "где заканчиваются записи");
            return std::string(added.data(), added.size());
        },
        wait);
    return records_end +
           sector::record_sector_size(storage.param_count()) * static_cast<std::int64_t>(records.size());
}

std::int64_t append_records(const std::string& path, std::int64_t records_end, const FileStorage& storage,
                            std::int32_t first) {
    std::vector<std::int32_t> records(static_cast<std::size_t>(std::max(storage.record_count() - first, 0)));
    std::iota(records.begin(), records.end(), std::max(first, 0));
    return append_records(path, records_end, storage, records);
}

std::optional<std::string> restore_interrupted_append(const std::string& path,
                                                      const lib::io::LockWait& wait) {
    const auto journal_path = append_journal_path(path);
    const auto bytes = [&] {
        const lib::io::FileDescriptor fd(::open(journal_path.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat status {};
        if (!fd.is_open() && errno == ENOENT)
            return std::string();
        if (!fd.is_open() || fstat(fd.get(), &status) != 0)
            fail("Невозможно прочитать журнал дописывания " + journal_path, errno);
        std::string all(static_cast<std::size_t>(status.st_size), '\0');
        if (lib::io::read_all_at(fd.get(), all.data(), static_cast<std::size_t>(status.st_size), 0) != 0)
            fail("Невозможно прочитать журнал дописывания " + journal_path, EIO);
        return all;
    }();
    if (bytes.empty())
        return std::nullopt;
    if (bytes.starts_with(k_device_and_inode_journal_mark))
        return set_journal_aside(path, "он записан прежней версией программы и не позволяет проверить, "
                                       "что файл тот же");
    Journal journal;
    if (static_cast<std::int64_t>(bytes.size()) < k_journal_head_size ||
        std::memcmp(bytes.data(), k_journal_mark, sizeof k_journal_mark) != 0) {
        throw FileStorageException("Журнал дописывания " + journal_path + " повреждён");
    }
    const char* field = bytes.data() + sizeof k_journal_mark;
    for (auto* value : {&journal.fingerprint, reinterpret_cast<std::uint64_t*>(&journal.records_end),
                        reinterpret_cast<std::uint64_t*>(&journal.old_size),
                        reinterpret_cast<std::uint64_t*>(&journal.new_size)}) {
        std::memcpy(value, field, sizeof *value);
        field += sizeof *value;
    }
    journal.tail = bytes.substr(k_journal_head_size);
    if (journal.records_end < 0 || journal.new_size < journal.records_end ||
        journal.old_size != journal.records_end + static_cast<std::int64_t>(journal.tail.size())) {
        throw FileStorageException("Журнал дописывания " + journal_path + " повреждён");
    }

    lib::io::OSFile file;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return set_journal_aside(path, "файла больше нет");
    open_for_writing(path, file, wait);
    const lib::io::FileDescriptor reader(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!reader.is_open() || fstat(reader.get(), &status) != 0)
        fail("Невозможно прочитать файл " + path, errno);
    // An append cut short leaves the file between its append point and the longer of its two
    // lengths, with the bytes before the append point untouched.
    if (status.st_size < journal.records_end ||
        status.st_size > std::max(journal.old_size, journal.new_size) ||
        fingerprint_of(reader.get(), journal.records_end) != journal.fingerprint) {
        return set_journal_aside(path, "файл заменён или изменён после прерванного дописывания");
    }
    if (const int error = put_back(file.handle(), journal))
        fail("Невозможно восстановить файл " + path + " по журналу " + journal_path, error);
    remove_journal(path);
    return std::nullopt;
}
