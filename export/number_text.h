#pragma once

// Numbers as the exports write them, straight into a buffer with room for them: a float in a short
// form that reads back to the very same float32, a whole number in decimal.
//
// Values from 0.001 to 10^7 are written in plain decimal notation with the fewest decimal places
// that read back, and of those the decimal nearest the value; of two equally near, the one whose
// last digit is even. That is the text std::to_chars gives in fixed notation, found directly:
//
// - For a positive float v, every decimal strictly between the midpoints to its neighbours reads
//   back as v. A midpoint itself (which reads back as v when v is even) is never needed: it lies
//   2^-j from v (j >= 1 here) and is an odd multiple of 2^-j, a decimal with j places; decimals
//   with j places lie 10^-j apart, at most a fifth of 2^-j, so some lie between v and the
//   midpoint: as few places, nearer v.
// - k places fit when the decimal with k places nearest v lies between the midpoints. Inside a
//   binade the neighbours are one ulp away on both sides, so if any k-place decimal lies between,
//   the nearest does; and the decimals with k places are among those with k + 1, so if k fit, so
//   do k + 1. The fewest places are thus found by going down from a k that fits while one place
//   fewer still fits. At a tie both decimals lie at the same distance, so both fit or neither: the
//   choice of the even one changes the text, not the places (2097152.25 has .2 and .3 inside; the
//   text is 2097152.2).
// - The lowest float of a binade, 2^e, has its lower neighbour half an ulp away, 2^(e-25). With
//   e >= 0 it is a whole number. With -9 <= e < 0 it is a decimal with -e places, and for fewer
//   places k every decimal is at least 2^e * 5^-k away (2^e * 10^k has an odd numerator over
//   2^(-e-k)), more than the upper half gap 2^(e-24) as 5^k < 2^24 for k <= 9: its text is its
//   exact decimal, which is what the search above finds too.
// - The search starts at k = ceil((151 - exponent) * log10 2) (never a whole number): then
//   10^-k < ulp / 2, the nearest decimal is less than ulp / 4 away, and k fits.
// - In double, v * 10^k and the midpoints * 10^k are exact for k <= 12 (a float has 24 bits, a
//   midpoint 25, and 5^12 < 2^28), and they stay below 2^52, where adding and taking away 2^52
//   rounds to the nearest whole number, ties to even: every test and the digits are exact.
//
// A measured value, whose text needs about as many places as its precision allows, is found in
// one or two steps. Other values go to std::to_chars, which gives the shortest form.

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

// The longest text put_float_text writes ("-1.17549435e-38"), and the room it needs at the place it
// writes to: the sign, then words that end at most 16 bytes further (at most 7 whole digits, the
// point and a word of 8; or "0." with up to 2 zeros and a word of 8), whose bytes after the text are
// not kept.
inline constexpr std::size_t k_longest_float_text = 16;
inline constexpr std::size_t k_float_text_room = 17;
inline constexpr std::size_t k_longest_uint_text = 20;

namespace number_text_detail {

// Up to 10^15, so that sixteen fill two vectors of eight (export/number_fields_avx512.cpp).
alignas(64) inline constexpr std::array<double, 16> k_powers_of_ten = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

inline constexpr char k_digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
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

// The number of decimal digits of n, at least 1.
inline int digit_count(std::uint64_t n) {
    static constexpr std::array<std::uint64_t, 20> k_tens = [] {
        std::array<std::uint64_t, 20> tens{};
        tens[0] = 1;
        for (std::size_t i = 1; i < tens.size(); ++i)
            tens[i] = tens[i - 1] * 10;
        return tens;
    }();
    // bit_width * log10 2 is the count or one less.
    const auto guess = static_cast<std::size_t>(std::bit_width(n | 1) * 1233 >> 12);
    return static_cast<int>(guess) + (n >= k_tens[guess] ? 1 : 0) + (n == 0 ? 1 : 0);
}

// A word of characters stored with its lowest byte first.
inline void put_word(char* at, std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    std::memcpy(at, &word, sizeof word);
}

// The 8 decimal digits of n < 10^8 (leading zeros included) as characters in one word, the first
// digit in its lowest byte: each step splits every lane of the word in two at once, 8 digits into
// 4 + 4, then 2 + 2, then 1 + 1, dividing by multiplying (exact for lanes below 10^4 and 100).
inline std::uint64_t eight_digits(std::uint32_t n) {
    std::uint64_t x = n / 10000 | static_cast<std::uint64_t>(n % 10000) << 32;
    const std::uint64_t hundreds = (x * 10486 >> 20) & 0x0000007F0000007Full;
    x = hundreds | (x - 100 * hundreds) << 16;
    const std::uint64_t tens = (x * 103 >> 10) & 0x000F000F000F000Full;
    x = tens | (x - 10 * tens) << 8;
    return x | 0x3030303030303030ull;
}

// n / 10^places, places at most 12, in plain decimal notation. The digits are stored where they stay:
// reading back bytes just stored in small pieces stalls the processor.
inline char* put_scaled(char* at, std::uint64_t n, int places) {
    const int count = digit_count(n);
    if (count <= 8) {
        // The digits without the leading zeros, in the word's lowest bytes.
        const std::uint64_t digits = eight_digits(static_cast<std::uint32_t>(n)) >> (8 * (8 - count));
        if (count <= places) {
            // One move of 16 bytes from a constant; the digits then overwrite its end.
            std::memcpy(at, "0.00000000000000", 16);
            put_word(at + 2 + places - count, digits);
            return at + 2 + places;
        }
        put_word(at, digits);
        if (places == 0)
            return at + count;
        const int whole = count - places;
        const std::uint64_t fraction = digits >> (8 * whole);
        at[whole] = '.';
        put_word(at + whole + 1, fraction);
        return at + count + 1;
    }
    if (count <= places) {
        std::memcpy(at, "0.00000000000000", 16);
        char* const end = at + 2 + places;
        digits_before(end, n);
        return end;
    }
    char* const end = at + count + (places > 0 ? 1 : 0);
    char* fraction = end;
    for (int i = 0; i < places; ++i) {
        *--fraction = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    if (places > 0)
        *--fraction = '.';
    digits_before(fraction, n);
    return end;
}

} // namespace number_text_detail

// A finite float; at needs room for k_float_text_room characters.
inline char* put_float_text(char* at, float value) {
    using namespace number_text_detail;
    const auto bits = std::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFu;
    const float magnitude = std::bit_cast<float>(bits);
    if (magnitude >= 1e-3f && magnitude < 1e7f) {
        // The neighbours of a positive normal float differ from it by one in its bits.
        const double v = magnitude;
        const double low = (v + std::bit_cast<float>(bits - 1)) / 2;
        const double high = (v + std::bit_cast<float>(bits + 1)) / 2;
        // The midpoints lie at least half a unit in the last place 2^(exponent - 150) apart, and
        // 10^-places is at most that: ceil((151 - exponent) * log10 2), never a whole number.
        const auto exponent = static_cast<int>(bits >> 23);
        int places = ((151 - exponent) * 78913 >> 18) + 1;
        // The whole number nearest v * 10^k, ties to even.
        constexpr double k_no_fraction = 4503599627370496.0;
        const auto nearest = [&](double scale) { return (v * scale + k_no_fraction) - k_no_fraction; };
        while (places > 0) {
            const double scale = k_powers_of_ten[static_cast<std::size_t>(places - 1)];
            const double decimal = nearest(scale);
            if (!(low * scale < decimal && decimal < high * scale))
                break;
            --places;
        }
        const auto n = static_cast<std::uint64_t>(nearest(k_powers_of_ten[static_cast<std::size_t>(places)]));
        if (value < 0.0f)
            *at++ = '-';
        return put_scaled(at, n, places);
    }
    return std::to_chars(at, at + k_longest_float_text, value).ptr;
}

// at needs room for k_longest_uint_text characters.
inline char* put_uint_text(char* at, std::uint64_t value) {
    char* const end = at + number_text_detail::digit_count(value);
    number_text_detail::digits_before(end, value);
    return end;
}
