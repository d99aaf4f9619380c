#pragma once

// The records of the older station data files (".tim", ".dep", ".ldp"). The rest of the program
// takes them as plain records of 145 bytes: a byte and three 32-bit values, 32 samples as float32,
// and a last 32-bit value. Packages carry them packed, 81 bytes a record with the samples as
// unsigned 16-bit values, stored byte-plane by byte-plane (byte 0 of every record, then byte 1 of
// every record, ...). How a sample is scaled back depends on the package that carries the file.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace old_records {

inline constexpr std::size_t k_channels = 32;
inline constexpr std::size_t k_packed_size = 81;
inline constexpr std::size_t k_plain_size = 145;
inline constexpr std::size_t k_first_sample = 13; // packed and plain records alike
inline constexpr std::size_t k_packed_tail = 77;  // the last 32-bit value, after the 16-bit samples
inline constexpr std::size_t k_plain_tail = 141;  // ... and after the float32 samples

// Writes the plain records of `count` packed records stored byte-plane by byte-plane at `planes`
// to `plain` (count * k_plain_size bytes). channel(d) gives the function that turns a 16-bit
// sample of channel d into its float.
template <class Channel>
void expand_planes(const unsigned char* planes, std::size_t count, char* plain, Channel channel) {
    auto plane = [&](std::size_t byte) { return planes + byte * count; };
    auto copy_plane = [&](std::size_t byte, std::size_t offset) {
        const unsigned char* in = plane(byte);
        for (std::size_t r = 0; r < count; ++r)
            plain[r * k_plain_size + offset] = static_cast<char>(in[r]);
    };
    for (std::size_t byte = 0; byte < k_first_sample; ++byte)
        copy_plane(byte, byte);
    for (std::size_t byte = k_packed_tail; byte < k_packed_size; ++byte)
        copy_plane(byte, byte - k_packed_tail + k_plain_tail);

    for (std::size_t d = 0; d < k_channels; ++d) {
        const unsigned char* low = plane(k_first_sample + 2 * d);
        const unsigned char* high = plane(k_first_sample + 2 * d + 1);
        const auto to_float = channel(d);
        char* out = plain + k_first_sample + 4 * d;
        for (std::size_t r = 0; r < count; ++r, out += k_plain_size) {
            const float value = to_float(static_cast<std::uint16_t>(low[r] | high[r] << 8));
            std::memcpy(out, &value, sizeof value);
        }
    }
}

} // namespace old_records
