/*
 * Extracts the regular-file members of a 7-Zip or RAR archive into one folder through libarchive,
 * with one Extraction object per call of extract_flat. run opens the reader, walks the entries in
 * order and hands each one to extract_member, which picks a file name, streams the data through a
 * CRC-32 and spend into a MemberFile, and commits it. For a RAR 4 archive, the headers read
 * beforehand by read_rar_file_headers are matched to entries by index; they give the name's code
 * page and, for stored members, a CRC. The counters written and next_free_space_check and the
 * flags over_limit and complete are shared across members, and an OverLimit thrown from spend ends
 * the walk.
 */
#include "tools/7za/flat_extraction.h"

#include "library/encoding.h"
#include "library/file_names.h"
#include "tools/7za/member_file.h"
#include "tools/7za/member_name.h"
#include "tools/7za/rar_headers.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_read_free)>;

// Falls back to a fixed text when libarchive has no message, so a null pointer never reaches
// std::string.
std::string error_text(archive* reader) {
    const char* text = archive_error_string(reader);
    return text ? text : "the archive cannot be read";
}

// umask can only be read by setting it, so the mask is set to zero and put straight back. The
// result is the mode a file created with 0666 gets: a mask of 022 gives 0644.
unsigned new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// How often, in bytes written, the free space of the disk is looked at again.
constexpr std::uint64_t k_free_space_interval = 16 << 20;

// The limits were passed: the extraction ends.
class OverLimit : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Gives the bytes an unprivileged user may still use on the folder's disk. When statvfs fails it
// returns the largest value, so the free-space limit then never stops the extraction.
std::uint64_t free_space(const std::string& folder) {
    struct statvfs disk {};
    if (statvfs(folder.c_str(), &disk) != 0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
}

// Holds references to the caller's path, folder and stream, so it must not outlive the
// extract_flat call. rar_headers is read from the file in the constructor, before libarchive opens
// it.
class Extraction {
public:
    Extraction(const std::string& archive_path, const std::string& folder, std::ostream& errors,
               const ExtractionLimits& limits)
        : archive_path(archive_path), folder(folder), errors(errors), limits(limits),
          rar_headers(read_rar_file_headers(archive_path)) {}

    Extracted run();

private:
    // The RAR 4 header of the member when it agrees with what libarchive read.
    const RarFileHeader* rar_header(std::size_t index, archive_entry* entry) const;
    std::optional<std::string> stored_name(const RarFileHeader* header, archive_entry* entry) const;
    // False when the archive cannot be read any further.
    bool extract_member(std::size_t index, archive_entry* entry);
    // Counts size more bytes about to be written; throws OverLimit naming the member past a limit.
    void spend(const std::string& name, std::size_t size);
    // Every reported error marks the extraction incomplete, while the warnings in run go straight
    // to errors and leave complete as it is.
    void report(const std::string& what) {
        errors << "7za: " << archive_path << ": " << what << '\n';
        complete = false;
    }

    const std::string& archive_path;
    const std::string& folder;
    std::ostream& errors;
    const ExtractionLimits limits;
    const std::vector<RarFileHeader> rar_headers;
    // Bytes counted by spend over the whole archive, not per member.
    std::uint64_t written = 0;
    // Starting at zero makes the first call of spend check the free space at once.
    std::uint64_t next_free_space_check = 0;
    // Set only on an OverLimit; run then returns Extracted::over_limit even though complete is
    // false as well.
    bool over_limit = false;
    const unsigned file_mode = new_file_mode();
    // Members are initialized in declaration order, so reader is made after rar_headers has
    // already read the file.
    ArchivePtr reader{archive_read_new(), archive_read_free};
    bool complete = true;
};

Extracted Extraction::run() {
    std::error_code error;
    // create_directories also succeeds when the folder already exists; a failure is reported
    // rather than thrown.
    std::filesystem::create_directories(folder, error);
    if (error) {
        report("cannot create the folder " + folder + ": " + error.message());
        return Extracted::incomplete;
    }
    // Only these three formats are enabled, so a file in any other format fails to open.
    archive_read_support_format_7zip(reader.get());
    archive_read_support_format_rar(reader.get());
    archive_read_support_format_rar5(reader.get());
    if (archive_read_open_filename(reader.get(), archive_path.c_str(), 1 << 16) != ARCHIVE_OK) {
        report(error_text(reader.get()));
        return Extracted::incomplete;
    }
    archive_entry* entry = nullptr;
    // index counts every entry, folders and skipped members included, which keeps it in step with
    // rar_headers for rar_header.
    for (std::size_t index = 0;; ++index) {
        const int result = archive_read_next_header(reader.get(), &entry);
        if (result == ARCHIVE_EOF)
            break;
        // Results below ARCHIVE_WARN (ARCHIVE_FAILED, ARCHIVE_FATAL) end the walk after a report,
        // while a warning is only printed and the entry is still extracted.
        if (result < ARCHIVE_WARN) {
            report(error_text(reader.get()));
            break;
        }
        if (result == ARCHIVE_WARN)
            errors << "7za: " << archive_path << ": " << error_text(reader.get()) << '\n';
        if (!extract_member(index, entry))
            break;
    }
    // over_limit is tested first, since a stop at a limit has also reported an error and cleared
    // complete.
    return over_limit ? Extracted::over_limit : complete ? Extracted::whole : Extracted::incomplete;
}

// The byte limit is checked on every call, and disk space only once written reaches
// next_free_space_check, then again after every further 16 MiB. With a limit of 10, written at 8
// and size 4, the total of 12 throws before those bytes are written. The space test requires the
// margin to stay free after size more bytes: with a margin of 100 and 150 bytes free, 60 throws
// and 50 passes. Testing free_bytes < margin first keeps the subtraction from wrapping.
void Extraction::spend(const std::string& name, std::size_t size) {
    written += size;
    if (written > limits.bytes)
        throw OverLimit(name + ": the unpacked data pass the limit of " + std::to_string(limits.bytes) +
                        " bytes, extraction stopped");
    if (written >= next_free_space_check) {
        next_free_space_check = written + k_free_space_interval;
        const auto free_bytes = free_space(folder);
        if (free_bytes < limits.free_space_margin || size > free_bytes - limits.free_space_margin)
            throw OverLimit(name + ": less than " + std::to_string(limits.free_space_margin) +
                            " bytes would stay free on the disk of " + folder + ", extraction stopped");
    }
}

// A header is used only when libarchive reads the file as RAR 4 and only when its unpacked size
// equals the entry's. A list that stopped early or got out of step then gives nullptr instead of
// another member's name and CRC.
const RarFileHeader* Extraction::rar_header(std::size_t index, archive_entry* entry) const {
    if (index >= rar_headers.size() || archive_format(reader.get()) != ARCHIVE_FORMAT_RAR)
        return nullptr;
    const auto& header = rar_headers[index];
    const bool same_size = archive_entry_size_is_set(entry) &&
                           static_cast<std::uint64_t>(archive_entry_size(entry)) == header.unpacked_size;
    return same_size ? &header : nullptr;
}

// The RAR 4 name is used only when it came without a Unicode form, and is read as Windows-1251.
// Otherwise the UTF-8 name from libarchive is used, then its raw name, and nothing when neither
// exists.
std::optional<std::string> Extraction::stored_name(const RarFileHeader* header, archive_entry* entry) const {
    if (header && !header->unicode_name)
        return lib::cp1251_to_utf8(header->name);
    if (const char* name = archive_entry_pathname_utf8(entry))
        return std::string(name);
    if (const char* name = archive_entry_pathname(entry))
        return std::string(name);
    return std::nullopt;
}

bool Extraction::extract_member(std::size_t index, archive_entry* entry) {
    // Folders are skipped without a message, since the stored folders are dropped.
    if (archive_entry_filetype(entry) == AE_IFDIR)
        return true;
    const RarFileHeader* header = rar_header(index, entry);
    const auto name = stored_name(header, entry);
    // shown_name is only for messages. A member with no name is shown by its one-based position,
    // and control bytes become '?'. Where char is signed, the c >= 0 test leaves bytes above 127
    // as they are.
    std::string shown_name = name ? *name : "member " + std::to_string(index + 1);
    std::replace_if(
        shown_name.begin(), shown_name.end(), [](char c) { return c >= 0 && c < ' '; }, '?');
    // Hard-link entries, links and devices are skipped, but the walk goes on.
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry)) {
        errors << "7za: " << archive_path << ": " << shown_name << ": not a regular file, skipped\n";
        return true;
    }
    const auto file_name = name ? member_file_name(*name) : std::nullopt;
    // Skipped like the other kinds skip such names: the rest of the archive is extracted whole.
    if (!file_name) {
        errors << "7za: " << archive_path << ": " << shown_name << ": not a file name, skipped\n";
        return true;
    }
    // The last path part, without its control characters, is compared with the chosen name. A
    // difference can only come from member_file_name shortening it, and the member is still
    // extracted.
    if (*file_name != lib::without_control_characters(name->substr(name->find_last_of("/\\") + 1)))
        errors << "7za: " << archive_path << ": " << shown_name << ": name too long, extracted as "
               << *file_name << '\n';
    try {
        // A MemberFile is discarded unless commit is reached, so any early return or exception
        // below leaves no file behind.
        MemberFile file(folder, *file_name, file_mode);
        std::array<char, 1 << 16> buffer;
        // The CRC is computed for every member but compared only for stored RAR 4 members.
        uLong crc = crc32(0, nullptr, 0);
        while (true) {
            const auto size = archive_read_data(reader.get(), buffer.data(), buffer.size());
            if (size == 0)
                break;
            // A read error reports the member and drops its file. The walk continues unless the
            // error is ARCHIVE_FATAL.
            if (size < 0) {
                report(*name + ": " + error_text(reader.get()));
                return size != ARCHIVE_FATAL;
            }
            crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(size));
            // spend runs before the write, so a chunk that would pass a limit is never written.
            spend(*name, static_cast<std::size_t>(size));
            file.write(buffer.data(), static_cast<std::size_t>(size));
        }
        if (header && header->stored && crc != header->crc)
            throw std::runtime_error(*name + ": CRC failed, the data is damaged");
        file.commit();
    } catch (const OverLimit& error) {
        report(error.what());
        over_limit = true;
        return false;
    } catch (const std::runtime_error& error) {
        report(error.what());
    }
    return true;
}

} // namespace

Extracted extract_flat(const std::string& archive_path, const std::string& folder, std::ostream& errors,
                       const ExtractionLimits& limits) {
    return Extraction(archive_path, folder, errors, limits).run();
}
