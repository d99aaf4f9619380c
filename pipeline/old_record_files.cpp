#include "pipeline/old_record_files.h"

#include <cstdint>
#include <cstring>

namespace {

using old_records::k_packed_size;
using old_records::k_plain_size;

constexpr std::size_t k_packed_header_size = 68; // the divisors, then the record count
constexpr std::size_t k_count_offset = 64;

template <class T> T load(const char* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Record j's byte i is byte i * count + j of the planes.
std::string regroup(std::string_view planes, std::size_t count, std::size_t record_size) {
    std::string records(count * record_size, '\0');
    for (std::size_t i = 0; i < record_size; ++i)
        for (std::size_t j = 0; j < count; ++j)
            records[j * record_size + i] = planes[i * count + j];
    return records;
}

// The record count of a packed file, when its header holds one that agrees with the length.
std::optional<std::size_t> packed_count(std::string_view contents) {
    if (contents.size() <= k_packed_header_size)
        return std::nullopt;
    const auto count = load<std::int32_t>(contents.data() + k_count_offset);
    if (count <= 0 ||
        static_cast<std::size_t>(count) != (contents.size() - k_packed_header_size) / k_packed_size)
        return std::nullopt;
    return static_cast<std::size_t>(count);
}

std::string unpack_records(std::string_view contents, std::size_t count) {
    std::string plain(count * k_plain_size, '\0');
    old_records::expand_planes(reinterpret_cast<const unsigned char*>(contents.data()) + k_packed_header_size,
                               count, plain.data(), [&](std::size_t d) {
                                   const auto divisor = load<std::int16_t>(contents.data() + 2 * d);
                                   return [=](long double sample) {
                                       return divisor == 0 ? 0.0f : static_cast<float>(sample / divisor);
                                   };
                               });
    return plain;
}

} // namespace

std::optional<std::string> plain_old_records(std::string_view contents) {
    if (contents.empty())
        return std::nullopt;
    const bool whole_records = contents.size() % k_plain_size == 0;
    const auto count = packed_count(contents);
    // A packed header whose count measures the length exactly is taken at its word, also when the
    // length happens to be a whole number of plain records too (68 + 81 N with N = 137 mod 145).
    const bool exactly_packed = count && (contents.size() - k_packed_header_size) % k_packed_size == 0;
    const bool packed =
        exactly_packed ||
        (whole_records && contents.size() % k_packed_size == 0 ? count.has_value() : !whole_records);
    if (!packed)
        return regroup(contents, contents.size() / k_plain_size, k_plain_size);
    if (!count)
        return std::nullopt;
    return unpack_records(contents, *count);
}
