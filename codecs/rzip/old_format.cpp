/*
 * Expands a packed old-format file. It copies the 32 float offsets and then the 32 float
 * multipliers from the header, and lets expand_planes rebuild each record, using one converter per
 * channel.
 */
#include "codecs/rzip/old_format.h"

#include <cstring>

namespace rzip {

std::vector<char> expand_old_format(std::span<const char> packed, std::int32_t scale_divisor) {
    float offsets[old_records::k_channels];
    float multipliers[old_records::k_channels];
    std::memcpy(offsets, packed.data(), sizeof offsets);
    std::memcpy(multipliers, packed.data() + sizeof offsets, sizeof multipliers);

    const std::size_t count = packed_record_count(packed.size());
    std::vector<char> records(count * old_records::k_plain_size);
    // Each channel's converter captures its own multiplier and offset as long double. Example:
    // sample 1000, multiplier 2, divisor 4 and offset 1 give 1000 * 2 / 4 + 1 = 501.
    const long double divisor = scale_divisor;
    old_records::expand_planes(reinterpret_cast<const unsigned char*>(packed.data()) +
                                   k_old_format_header_size,
                               count, records.data(), [&](std::size_t d) {
                                   const long double multiplier = multipliers[d];
                                   const long double offset = offsets[d];
                                   return [=](long double sample) {
                                       return static_cast<float>(sample * multiplier / divisor + offset);
                                   };
                               });
    return records;
}

} // namespace rzip
