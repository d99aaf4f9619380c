// The steps of the eight at once (export/number_fields_lanes.inc) on lane operations in plain C++,
// one lane after another: the same text on any processor, for checking the lane logic where the
// instructions are missing.

#include "export/number_fields.h"
#include "export/number_text.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

using Words = std::array<std::uint64_t, 8>;
using Reals = std::array<double, 8>;
using Mask = std::uint8_t;
using Bytes = std::array<std::uint8_t, 64>;
using ByteMask = std::uint64_t;

// LANES carries no target attribute here, so the included lane steps compile for any processor,
// with inline in place of the instruction set the AVX-512 file names.
#define LANES inline

// Each lane of the result from the same lane of the arguments.
template <typename Result, typename Operation, typename... Lanes>
Result each(Operation operation, const Lanes&... lanes) {
    // The loop runs over the result's size and indexes every argument with it, so each argument
    // needs at least as many lanes as Result.
    Result result{};
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = operation(lanes[i]...);
    return result;
}

// A bit for each lane where the test holds.
template <typename Result, typename Test, typename First, typename... Rest>
Result where(Test test, const First& first, const Rest&... rest) {
    // Lane i sets bit i, so Result needs as many bits as first has lanes: Mask holds the 8 word
    // lanes, ByteMask the 64 byte lanes.
    Result mask = 0;
    for (std::size_t i = 0; i < first.size(); ++i)
        if (test(first[i], rest[i]...))
            mask |= Result{1} << i;
    return mask;
}

Words words(std::int64_t value) {
    Words result;
    // A negative value becomes its two's complement bit pattern, the bits a 64-bit broadcast would
    // store.
    result.fill(static_cast<std::uint64_t>(value));
    return result;
}
Words load_float_bits(const float* values) {
    std::array<float, 8> loaded;
    // Copied rather than read through the pointer, so values needs no alignment; exactly eight
    // floats are read.
    std::memcpy(loaded.data(), values, sizeof loaded);
    // The raw 32 bits of each float, zero-extended into the low half of its word: 1.0f gives
    // 0x3F800000 with the upper 32 bits clear.
    return each<Words>([](float value) { return std::uint64_t{std::bit_cast<std::uint32_t>(value)}; },
                       loaded);
}
Words add(const Words& a, const Words& b) {
    return each<Words>([](std::uint64_t x, std::uint64_t y) { return x + y; }, a, b);
}
Words sub(const Words& a, const Words& b) {
    return each<Words>([](std::uint64_t x, std::uint64_t y) { return x - y; }, a, b);
}
Words and_(const Words& a, const Words& b) {
    return each<Words>([](std::uint64_t x, std::uint64_t y) { return x & y; }, a, b);
}
Words or_(const Words& a, const Words& b) {
    return each<Words>([](std::uint64_t x, std::uint64_t y) { return x | y; }, a, b);
}
template <unsigned count> Words shl(const Words& a) {
    return each<Words>([](std::uint64_t x) { return x << count; }, a);
}
template <unsigned count> Words shr(const Words& a) {
    return each<Words>([](std::uint64_t x) { return x >> count; }, a);
}
Words mul32(const Words& a, const Words& b) {
    // Only the low 32 bits of each operand count, so the product never overflows, since (2^32 -
    // 1)^2 < 2^64.
    return each<Words>([](std::uint64_t x, std::uint64_t y) { return (x & 0xFFFFFFFFu) * (y & 0xFFFFFFFFu); },
                       a, b);
}
Words mullo(const Words& a, const Words& b) {
    // The low 64 bits of the full product, wrapping modulo 2^64.
    return each<Words>([](std::uint64_t x, std::uint64_t y) { return x * y; }, a, b);
}
Words min_signed(const Words& a, const Words& b) {
    return each<Words>(
        [](std::uint64_t x, std::uint64_t y) {
            // The words are compared as signed two's complement numbers but returned unchanged, so
            // the chosen lane keeps its bits.
            return static_cast<std::int64_t>(x) < static_cast<std::int64_t>(y) ? x : y;
        },
        a, b);
}
Words max_signed(const Words& a, const Words& b) {
    return each<Words>(
        [](std::uint64_t x, std::uint64_t y) {
            return static_cast<std::int64_t>(x) > static_cast<std::int64_t>(y) ? x : y;
        },
        a, b);
}
Words min_unsigned(const Words& a, const Words& b) {
    return each<Words>([](std::uint64_t x, std::uint64_t y) { return x < y ? x : y; }, a, b);
}
Words leading_zero_bits(const Words& a) {
    // std::countl_zero gives 64 for a zero word, as the vector leading-zero count does.
    return each<Words>([](std::uint64_t x) { return static_cast<std::uint64_t>(std::countl_zero(x)); }, a);
}
Mask ge_unsigned(const Words& a, const Words& b) {
    return where<Mask>([](std::uint64_t x, std::uint64_t y) { return x >= y; }, a, b);
}
Mask lt_unsigned(const Words& a, const Words& b) {
    return where<Mask>([](std::uint64_t x, std::uint64_t y) { return x < y; }, a, b);
}
Mask ge_signed(const Words& a, const Words& b) {
    return where<Mask>(
        [](std::uint64_t x, std::uint64_t y) {
            return static_cast<std::int64_t>(x) >= static_cast<std::int64_t>(y);
        },
        a, b);
}
Mask is_zero(const Words& a) {
    return where<Mask>([](std::uint64_t x) { return x == 0; }, a);
}
Mask is_nonzero(const Words& a) {
    return where<Mask>([](std::uint64_t x) { return x != 0; }, a);
}
// value in the lanes of mask, a in the others.
template <typename Lanes> Lanes select(const Lanes& a, std::uint64_t mask, const Lanes& value) {
    // Lanes outside the mask keep a's value; bit i picks lane i, and a Mask widens to the 64-bit
    // parameter with its upper bits clear.
    Lanes result = a;
    for (std::size_t i = 0; i < result.size(); ++i)
        if (mask >> i & 1)
            result[i] = value[i];
    return result;
}

Reals reals(double value) {
    Reals result;
    result.fill(value);
    return result;
}
Reals float_bits_to_reals(const Words& bits) {
    return each<Reals>(
        [](std::uint64_t x) { return double{std::bit_cast<float>(static_cast<std::uint32_t>(x))}; }, bits);
}
Reals bits_to_reals(const Words& bits) {
    return each<Reals>([](std::uint64_t x) { return std::bit_cast<double>(x); }, bits);
}
Reals add(const Reals& a, const Reals& b) {
    return each<Reals>([](double x, double y) { return x + y; }, a, b);
}
Reals sub(const Reals& a, const Reals& b) {
    return each<Reals>([](double x, double y) { return x - y; }, a, b);
}
Reals mul(const Reals& a, const Reals& b) {
    return each<Reals>([](double x, double y) { return x * y; }, a, b);
}
// To the nearest whole number, ties to even (the default rounding).
Reals round_nearest(const Reals& a) {
    // std::nearbyint rounds in the current mode without raising the inexact flag, matching the
    // vector rounding with exceptions suppressed.
    return each<Reals>([](double x) { return std::nearbyint(x); }, a);
}
Reals round_down(const Reals& a) {
    return each<Reals>([](double x) { return std::floor(x); }, a);
}
// Whole numbers; those out of range (and not finite) as all ones, as the processor converts them.
Words to_words(const Reals& a) {
    return each<Words>(
        [](double x) { return x > -1.0 && x < 0x1p64 ? static_cast<std::uint64_t>(x) : ~std::uint64_t{0}; },
        a);
}
Mask lt(const Reals& a, const Reals& b) {
    // False when either lane is NaN, as an ordered comparison is.
    return where<Mask>([](double x, double y) { return x < y; }, a, b);
}
Reals power_of_ten(const Words& index) {
    // The index wraps at 16 as the two-table permute reads it: index 17 gives 10^1.
    return each<Reals>([](std::uint64_t i) { return number_text_detail::k_powers_of_ten[i % 16]; }, index);
}

Bytes bytes(char value) {
    Bytes result;
    result.fill(static_cast<std::uint8_t>(value));
    return result;
}
Bytes byte_positions() {
    Bytes result;
    for (std::size_t b = 0; b < result.size(); ++b)
        result[b] = static_cast<std::uint8_t>(b);
    return result;
}
Bytes four_times(const char* sixteen) {
    Bytes result;
    for (std::size_t b = 0; b < result.size(); ++b)
        result[b] = static_cast<std::uint8_t>(sixteen[b % 16]);
    return result;
}
// Byte b of a word, the lowest first.
std::uint8_t byte_of(std::uint64_t word, std::size_t b) {
    // Shifting orders the bytes by value, not by memory, so the result is the same on any
    // endianness; b must be below 8.
    return static_cast<std::uint8_t>(word >> (8 * b));
}
// The two words of lane 4 * half + s, first and then second, in slot s.
Bytes slot_characters(const Words& first, const Words& second, int half) {
    Bytes result;
    for (std::size_t b = 0; b < result.size(); ++b) {
        // Byte b lies in slot b / 16, whose first eight bytes come from first and next eight from
        // second: for half 1, byte 20 is byte 4 of first[5].
        const std::size_t lane = 4 * static_cast<std::size_t>(half) + b / 16;
        result[b] = byte_of(b % 16 < 8 ? first[lane] : second[lane], b % 8);
    }
    return result;
}
// Byte `field` of the 64-bit words of lanes 4 * half .. 4 * half + 3 in every byte of their slots.
Bytes spread(const Words& words, int half, int field) {
    Bytes result;
    for (std::size_t b = 0; b < result.size(); ++b)
        result[b] =
            byte_of(words[4 * static_cast<std::size_t>(half) + b / 16], static_cast<std::size_t>(field));
    return result;
}
Bytes bytes_and(const Bytes& a, const Bytes& b) {
    return each<Bytes>([](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(x & y); }, a, b);
}
Bytes bytes_add(const Bytes& a, const Bytes& b) {
    return each<Bytes>([](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(x + y); }, a, b);
}
Bytes bytes_sub(const Bytes& a, const Bytes& b) {
    return each<Bytes>([](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(x - y); }, a, b);
}
Bytes bytes_select(const Bytes& a, ByteMask mask, const Bytes& value) {
    return select(a, mask, value);
}
ByteMask bytes_gt(const Bytes& a, const Bytes& b) {
    return where<ByteMask>([](std::uint8_t x, std::uint8_t y) { return x > y; }, a, b);
}
ByteMask bytes_lt(const Bytes& a, const Bytes& b) {
    return where<ByteMask>([](std::uint8_t x, std::uint8_t y) { return x < y; }, a, b);
}
ByteMask bytes_eq(const Bytes& a, const Bytes& b) {
    return where<ByteMask>([](std::uint8_t x, std::uint8_t y) { return x == y; }, a, b);
}
ByteMask bytes_test(const Bytes& a, const Bytes& b) {
    return where<ByteMask>([](std::uint8_t x, std::uint8_t y) { return (x & y) != 0; }, a, b);
}
Bytes bytes_permute(const Bytes& index, const Bytes& table) {
    // Only the low six bits of each index count, as the byte permute reads them, so 70 reads
    // table[6].
    return each<Bytes>([&](std::uint8_t i) { return table[i % 64]; }, index);
}
// The kept bytes one after the other at at, and zeros after them: all 64 bytes stored, as the
// instructions store them, so that the room the caller leaves is checked here too.
char* store_kept(char* at, const Bytes& text, ByteMask kept) {
    // Starts zeroed, so the bytes after the kept ones go out as zeros.
    Bytes packed{};
    std::size_t length = 0;
    for (std::size_t b = 0; b < text.size(); ++b)
        if (kept >> b & 1)
            packed[length++] = text[b];
    std::memcpy(at, packed.data(), packed.size());
    // The end moves on only past the kept bytes, so the next store overwrites the zeros.
    return at + length;
}

#include "export/number_fields_lanes.inc"

#undef LANES

} // namespace

char* put_float_fields_eight_portably(char* at, const float* values, std::size_t count, char separator,
                                      std::string_view missing, std::size_t& next) {
    // Reset first, so a refusal reports no values written.
    next = 0;
    // Missing texts longer than 15 characters are refused, as in the AVX-512 entry; count and the
    // processor are not checked here, so a count below 8 is passed on as it is.
    if (missing.size() > 15)
        return at;
    return put_eight_at_once(at, values, count, separator, missing, next);
}
