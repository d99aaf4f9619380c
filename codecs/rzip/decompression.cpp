/*
 * Unpacks an rzip package entry by entry. The constructor opens a PackageStream and takes the
 * scale divisor from the 2-byte little-endian header. extract_all_files seeks past that header and
 * calls extract_next_file until it reports the end. Each entry is read as a kind byte, a name
 * length byte, the name, and then two 32-bit lengths (packed, then unpacked). Its name is checked
 * and mapped to a UTF-8 file name, and extract_simple_file inflates its data before the sink takes
 * it. The packed and unpacked buffers live on from entry to entry, so their storage is reused.
 */
#include "codecs/rzip/decompression.h"

#include "codecs/dll/zlib.h"
#include "codecs/rzip/exception.h"
#include "library/encoding.h"
#include "library/file_names.h"

#include <algorithm>
#include <utility>

namespace rzip {
namespace {

constexpr std::uint8_t k_old_format_kind = 1;
constexpr std::size_t k_header_size = 2;

// zlib's compress never makes more than this of k_max_unpacked_length bytes.
constexpr std::int64_t k_max_packed_length = k_max_unpacked_length + k_max_unpacked_length / 1000 + 64;

// deflate turns one byte of input into at most 1032 bytes of output.
constexpr std::size_t k_max_inflate_ratio = 1032;

// Rejects names that could reach outside the target folder. The explicit length 3 keeps the NUL in
// the searched set, which a plain C string would drop.
bool is_safe_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The name as a report can show it: UTF-8, control characters as '?'.
std::string shown_name(std::string_view name) {
    std::string shown = lib::cp1251_to_utf8(name);
    std::replace_if(
        shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, '?');
    return shown;
}

// A ".newcompr1" name decides over the kind byte.
EntryKind entry_kind(std::uint8_t kind, bool newcompr1) {
    if (newcompr1)
        return EntryKind::newcompr1;
    return kind == k_old_format_kind ? EntryKind::old_format : EntryKind::plain;
}

// A buffer of at least size bytes that keeps its storage from entry to entry.
char* reserve(std::vector<char>& buffer, std::size_t size) {
    // The buffer only grows and is never shrunk here, so callers must keep track of how many bytes
    // they really use.
    if (buffer.size() < size)
        buffer.resize(size);
    return buffer.data();
}

} // namespace

Decompression::Decompression(std::string package_path) : package(std::move(package_path)), stream(package) {
    std::uint8_t header[k_header_size];
    // A package shorter than the header leaves divisor at 0, and FolderWriter then refuses
    // old-format entries that hold records.
    if (stream.read(header, sizeof header) == sizeof header)
        divisor = header[0] | header[1] << 8;
}

void Decompression::extract_all_files(EntrySink& sink) {
    stream.seek(k_header_size);
    while (extract_next_file(sink)) {
    }
}

bool Decompression::extract_next_file(EntrySink& sink) {
    std::uint8_t kind = 0;
    std::uint8_t name_length = 0;
    // Running out of bytes before or inside the name counts as the end of the package, not as
    // damage.
    if (stream.read(&kind, 1) != 1 || stream.read(&name_length, 1) != 1)
        return false;
    std::string name(name_length, '\0');
    if (stream.read(name.data(), name_length) != name_length)
        return false;

    std::int32_t lengths[2];
    // Once the name is complete, missing length fields mean a truncated entry and throw.
    if (stream.read(lengths, sizeof lengths) != sizeof lengths)
        throw Exception("extract_next_file: entry '" + shown_name(name) + "' is cut short in '" + package +
                        "'");
    const auto [packed_length, unpacked_length] = lengths;
    if (unpacked_length > k_max_unpacked_length || unpacked_length < 0)
        throw Exception("extract_next_file: wrong uncompr_len!");

    const bool newcompr1 = name.ends_with(k_newcompr1_suffix);
    const std::string_view written =
        std::string_view(name).substr(0, name.size() - (newcompr1 ? k_newcompr1_suffix.size() : 0));
    if (!is_safe_name(name) || !is_safe_name(written)) {
        // The length of a skipped entry is still validated, so a bad length throws instead of
        // seeking past the end of the file.
        check_packed_length(packed_length);
        stream.skip(static_cast<std::size_t>(packed_length));
        skipped.push_back("Файл \"" + shown_name(name) + "\" из пакета \"" + package +
                          "\" не распакован: недопустимое имя файла");
        return true;
    }

    // The check runs only for entries that will really be unpacked, and before any buffer is sized
    // for them.
    if (entry_check)
        entry_check(static_cast<std::uint64_t>(unpacked_length));
    // Control characters are replaced, and a name too long for a folder entry is shortened.
    const auto plain = lib::without_control_characters(lib::cp1251_to_utf8(written));
    const auto fitting = lib::fitting_file_name(plain);
    if (fitting != plain)
        skipped.push_back("Файл \"" + shown_name(name) + "\" из пакета \"" + package +
                          "\" распакован под именем \"" + fitting + "\": имя слишком длинное");
    // The entry borrows the reused unpacked buffer. The suffix is put back on the fitted name so
    // the sink can still tell a newcompr1 entry.
    Entry entry{fitting + (newcompr1 ? std::string(k_newcompr1_suffix) : std::string()),
                entry_kind(kind, newcompr1), std::move(unpacked)};
    extract_simple_file(entry, packed_length, unpacked_length);
    sink.take(entry);
    unpacked = std::move(entry.bytes); // the buffer goes on to the next entry unless the sink kept it
    return true;
}

void Decompression::extract_simple_file(Entry& entry, std::int32_t packed_length,
                                        std::int32_t unpacked_length) {
    check_packed_length(packed_length);
    const auto source_length = static_cast<std::size_t>(packed_length);
    char* source = reserve(packed, source_length);
    if (stream.read(source, source_length) != source_length)
        throw Exception("extract_simple_file: the data of '" + entry.name + "' is cut short in '" + package +
                        "'");

    // A claimed length beyond what the data can inflate to is never allocated.
    const std::size_t capacity = std::min(static_cast<std::size_t>(std::max(unpacked_length, 0)),
                                          (source_length + 1) * k_max_inflate_ratio);
    // Example: 10 packed bytes cap the output at 11 * 1032 = 11352 bytes, however much larger a
    // length the entry claims. length goes in as that capacity and comes back as the count
    // actually produced.
    unsigned long length = capacity;
    const int status = lib::zlib_instance().uncompress(
        reinterpret_cast<unsigned char*>(reserve(entry.bytes, capacity)), &length,
        reinterpret_cast<const unsigned char*>(source), source_length);
    if (status != 0)
        throw Exception("extract_simple_file: uncompress=" + std::to_string(status));
    // Trims to the inflated size, so entry.bytes holds exactly the file even when the reused
    // buffer was larger.
    entry.bytes.resize(length);
}

void Decompression::check_packed_length(std::int32_t packed_length) const {
    // The size_t comparison comes only after negatives are excluded. remaining() counts against
    // the size at open, so a file that grows later does not widen the limit.
    if (packed_length < 0 || packed_length > k_max_packed_length ||
        static_cast<std::size_t>(packed_length) > stream.remaining())
        throw Exception("extract_simple_file: wrong compr_len=" + std::to_string(packed_length) + ", " +
                        std::to_string(stream.remaining()) + " bytes left in '" + package + "'");
}

} // namespace rzip
