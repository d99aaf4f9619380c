#pragma once

// Numbers as the exports write them, straight into a buffer with room for them: a float in a short
// form that reads back to the very same float32, a whole number in decimal.
//
// Values from 0.001 to 10^7 are written in plain decimal notation, found directly: for a float v,
// every decimal strictly between the midpoints to its neighbours reads back as v, and the text is
// such a decimal with the fewest decimal places k. In double, v * 10^k and the midpoints * 10^k are
// exact for k <= 12 (a float has 24 bits and 5^12 < 2^28), so the test is exact. Other values go
// to std::to_chars, which gives the shortest form.

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

// The longest text put_float_text writes ("-1.17549435e-38").
inline constexpr std::size_t k_longest_float_text = 16;
inline constexpr std::size_t k_longest_uint_text = 20;

namespace number_text_detail {

inline constexpr std::array<double, 13> k_powers_of_ten = {1e0, 1e1, 1e2, 1e3, 1e4,  1e5, 1e6,
                                                           1e7, 1e8, 1e9, 1e10, 1e11, 1e12};

inline constexpr char k_digit_pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                        "8081828384858687888990919293949596979899";

// The decimal digits of n, written so that they end at end; returns their start.
inline char* digits_before(char* end, std::uint64_t n) {
    while (n >= 100) {
        end -= 2;
        std::memcpy(end, k_digit_pairs + 2 * (n % 100), 2);
        n /= 100;
    }
    if (n >= 10) {
        end -= 2;
        std::memcpy(end, k_digit_pairs + 2 * n, 2);
    } else {
        *--end = static_cast<char>('0' + n);
    }
    return end;
}

// n / 10^places in plain decimal notation.
inline char* put_scaled(char* at, std::uint64_t n, int places) {
    char digits[24];
    char* const end = digits + sizeof digits;
    const char* first = digits_before(end, n);
    const auto count = static_cast<int>(end - first);
    if (places == 0) {
        std::memcpy(at, first, static_cast<std::size_t>(count));
        return at + count;
    }
    if (count > places) {
        const auto whole = static_cast<std::size_t>(count - places);
        std::memcpy(at, first, whole);
        at[whole] = '.';
        std::memcpy(at + whole + 1, first + whole, static_cast<std::size_t>(places));
        return at + count + 1;
    }
    *at++ = '0';
    *at++ = '.';
    for (int zeros = places - count; zeros > 0; --zeros)
        *at++ = '0';
    std::memcpy(at, first, static_cast<std::size_t>(count));
    return at + count;
}

} // namespace number_text_detail

// A finite float; at needs room for k_longest_float_text characters.
inline char* put_float_text(char* at, float value) {
    using namespace number_text_detail;
    const auto bits = std::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFu;
    const float magnitude = std::bit_cast<float>(bits);
    if (magnitude >= 1e-3f && magnitude < 1e7f) {
        // The neighbours of a positive normal float differ from it by one in its bits.
        const double v = magnitude;
        const double low = (v + std::bit_cast<float>(bits - 1)) / 2;
        const double high = (v + std::bit_cast<float>(bits + 1)) / 2;
        // The fewest places first; nine significant digits always find one.
        for (int places = 0; places < static_cast<int>(k_powers_of_ten.size()); ++places) {
            const double scale = k_powers_of_ten[static_cast<std::size_t>(places)];
            const auto n = static_cast<std::uint64_t>(v * scale + 0.5);
            const auto decimal = static_cast<double>(n);
            if (low * scale < decimal && decimal < high * scale) {
                if (value < 0.0f)
                    *at++ = '-';
                return put_scaled(at, n, places);
            }
        }
    }
    return std::to_chars(at, at + k_longest_float_text, value).ptr;
}

// at needs room for k_longest_uint_text characters.
inline char* put_uint_text(char* at, std::uint64_t value) {
    char digits[24];
    char* const end = digits + sizeof digits;
    const char* first = number_text_detail::digits_before(end, value);
    std::memcpy(at, first, static_cast<std::size_t>(end - first));
    return at + (end - first);
}
