// Eight float fields at once with AVX-512: the same steps as put_float_text, in the eight lanes of
// a vector, and the texts put together with byte shuffles and one compress per four fields.
//
// For a value from 0.001 to 10^7, put_float_text starts at `most` places, which always read back,
// and takes one place fewer while the nearest decimal still lies between the midpoints to the
// value's neighbours. Here both tests below `most` are made in every lane. From most - 2 places
// down the interval between the midpoints is less than a fifth of a unit wide, so it holds at most
// one whole number: a place fewer then fits exactly when the last digit is 0, and the trailing zero
// digits of the number are the places still to drop. The number has at most 9 digits (below
// 3.3 * 10^8): a digit ahead and eight more, sixteen digit characters with seven '0's in front.
// A run of eight with a value outside that range (other than 0 and values that are not finite)
// is written one by one.

#include "export/number_fields.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include "export/number_text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

// g++ 12's AVX-512 headers start some results from a vector left undefined, and warn of it.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define EIGHT_AT_ONCE                                                                                        \
    __attribute__((target("avx512f,avx512bw,avx512dq,avx512cd,avx512vbmi,avx512vbmi2,popcnt")))

namespace {

// Each half of a run is stored as one vector of 64 bytes, of which only its four fields are kept.
// A field takes at most 16 bytes of the 1 + k_longest_float_text its caller leaves room for, so
// when a run's last four fields are stored, at least their own four rooms lie ahead.
static_assert(4 * (1 + k_longest_float_text) >= sizeof(__m512i),
              "the store of four fields overruns their room");

bool has_the_instructions() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512cd") &&
           __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2");
}

// The numbers 0-63: each byte's place in a vector of four 16-byte slots.
alignas(64) constexpr auto k_positions = [] {
    std::array<std::uint8_t, 64> positions{};
    for (std::size_t b = 0; b < 64; ++b)
        positions[b] = static_cast<std::uint8_t>(b);
    return positions;
}();

// Shuffles that spread byte `field` of each lane's 64-bit word over the lane's slot: for the slots
// of lanes 0-3 (half 0) or 4-7 (half 1), field f at [4 * half + f].
alignas(64) constexpr auto k_lane_fields = [] {
    std::array<std::array<std::uint8_t, 64>, 8> patterns{};
    for (std::size_t half = 0; half < 2; ++half)
        for (std::size_t field = 0; field < 4; ++field)
            for (std::size_t b = 0; b < 64; ++b)
                patterns[4 * half + field][b] = static_cast<std::uint8_t>(8 * (4 * half + b / 16) + field);
    return patterns;
}();

EIGHT_AT_ONCE __m512i broadcast(std::int64_t value) {
    return _mm512_set1_epi64(value);
}

// Byte `field` of the 64-bit words of lanes 4 * half .. 4 * half + 3 in every byte of their slots.
EIGHT_AT_ONCE __m512i spread(__m512i words, int half, int field) {
    return _mm512_permutexvar_epi8(
        _mm512_load_si512(k_lane_fields[static_cast<std::size_t>(4 * half + field)].data()), words);
}

// The 8 decimal digits of each lane's n < 10^8 as byte values 0-9, the first in the lowest byte.
EIGHT_AT_ONCE __m512i eight_digits(__m512i n) {
    const __m512i high = _mm512_srli_epi64(_mm512_mul_epu32(n, broadcast(0xD1B71759)), 45);
    const __m512i low = _mm512_sub_epi64(n, _mm512_mul_epu32(high, broadcast(10000)));
    __m512i x = _mm512_or_si512(high, _mm512_slli_epi64(low, 32));
    const __m512i hundreds = _mm512_and_si512(_mm512_srli_epi64(_mm512_mullo_epi64(x, broadcast(10486)), 20),
                                              broadcast(0x0000007F0000007F));
    x = _mm512_or_si512(
        hundreds, _mm512_slli_epi64(_mm512_sub_epi64(x, _mm512_mullo_epi64(hundreds, broadcast(100))), 16));
    const __m512i tens = _mm512_and_si512(_mm512_srli_epi64(_mm512_mullo_epi64(x, broadcast(103)), 10),
                                          broadcast(0x000F000F000F000F));
    return _mm512_or_si512(
        tens, _mm512_slli_epi64(_mm512_sub_epi64(x, _mm512_mullo_epi64(tens, broadcast(10))), 8));
}

// Lanes where the nearest whole number to v * scale lies strictly between the midpoints, scaled.
EIGHT_AT_ONCE __mmask8 fits(__m512d v, __m512d low, __m512d high, __m512d scale) {
    const __m512d decimal =
        _mm512_roundscale_pd(_mm512_mul_pd(v, scale), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    return _mm512_cmp_pd_mask(_mm512_mul_pd(low, scale), decimal, _CMP_LT_OQ) &
           _mm512_cmp_pd_mask(decimal, _mm512_mul_pd(high, scale), _CMP_LT_OQ);
}

EIGHT_AT_ONCE char* put_eight_at_once(char* at, const float* values, std::size_t count, char separator,
                                      std::string_view missing, std::size_t& next) {
    using number_text_detail::k_powers_of_ten;
    const __m512d powers_low = _mm512_load_pd(k_powers_of_ten.data());
    const __m512d powers_high = _mm512_load_pd(k_powers_of_ten.data() + 8);
    const __m512i one = broadcast(1);
    const __m512i position = _mm512_load_si512(k_positions.data());
    const __m512i in_slot = _mm512_and_si512(position, _mm512_set1_epi8(15));
    char missing_text[16] = {separator};
    std::memcpy(missing_text + 1, missing.data(), missing.size());
    const __m512i missing_slots =
        _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(missing_text)));
    const __m512i separators = _mm512_set1_epi8(separator);
    constexpr __mmask64 k_first_bytes = 0x0001000100010001ull;
    // The two 64-bit words of the digit characters of each lane, side by side in its slot.
    const __m512i slot_words[2] = {_mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0),
                                   _mm512_set_epi64(15, 7, 14, 6, 13, 5, 12, 4)};

    for (; next + 8 <= count; next += 8) {
        const __m256i loaded = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + next));
        const __m256i magnitude = _mm256_and_si256(loaded, _mm256_set1_epi32(0x7FFFFFFF));
        const __m512i bits = _mm512_cvtepu32_epi64(magnitude);
        const __mmask8 not_finite = _mm512_cmpge_epu64_mask(bits, broadcast(0x7F800000));
        const __mmask8 zero = _mm512_testn_epi64_mask(bits, bits);
        const __mmask8 plain = _mm512_cmpge_epu64_mask(bits, broadcast(std::bit_cast<std::uint32_t>(1e-3f))) &
                               _mm512_cmplt_epu64_mask(bits, broadcast(std::bit_cast<std::uint32_t>(1e7f)));
        if ((not_finite | zero | plain) != 0xFF) {
            at = put_float_fields_one_by_one(at, values + next, 8, separator, missing);
            continue;
        }

        // The places as put_float_text finds them.
        const __m512i exponent = _mm512_srli_epi64(bits, 23);
        const __m512i most = _mm512_mask_add_epi64(
            broadcast(2), plain,
            _mm512_srli_epi64(_mm512_mul_epu32(_mm512_sub_epi64(broadcast(151), exponent), broadcast(78913)),
                              18),
            one);
        const __m512d v = _mm512_cvtps_pd(_mm256_castsi256_ps(magnitude));
        const __m512d half =
            _mm512_castsi512_pd(_mm512_slli_epi64(_mm512_add_epi64(exponent, broadcast(872)), 52));
        const __mmask8 lowest_of_binade = _mm512_testn_epi64_mask(bits, broadcast(0x7FFFFF));
        const __m512d low =
            _mm512_sub_pd(v, _mm512_mask_mul_pd(half, lowest_of_binade, half, _mm512_set1_pd(0.5)));
        const __m512d high = _mm512_add_pd(v, half);
        const __m512i most_less_two =
            _mm512_max_epi64(_mm512_sub_epi64(most, broadcast(2)), _mm512_setzero_si512());
        const __mmask8 one_fewer =
            fits(v, low, high, _mm512_permutex2var_pd(powers_low, _mm512_sub_epi64(most, one), powers_high));
        const __mmask8 two_fewer =
            one_fewer & _mm512_cmpge_epi64_mask(most, broadcast(2)) &
            fits(v, low, high, _mm512_permutex2var_pd(powers_low, most_less_two, powers_high));
        __m512i places = _mm512_mask_sub_epi64(most, one_fewer, most, one);
        places = _mm512_mask_sub_epi64(places, two_fewer, places, one);
        places = _mm512_mask_mov_epi64(places, zero, _mm512_setzero_si512());
        const __m512d scaled = _mm512_mul_pd(v, _mm512_permutex2var_pd(powers_low, places, powers_high));
        const __m512d rounded = _mm512_roundscale_pd(scaled, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m512i n = _mm512_cvttpd_epu64(rounded);

        // Its digits: one ahead (n < 10^9) and eight.
        const __m512i ahead = _mm512_cvttpd_epu64(_mm512_roundscale_pd(
            _mm512_mul_pd(rounded, _mm512_set1_pd(1e-8)), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
        const __m512i digits =
            eight_digits(_mm512_sub_epi64(n, _mm512_mul_epu32(ahead, broadcast(100000000))));
        const __mmask8 digit_ahead = _mm512_test_epi64_mask(ahead, ahead);
        const __mmask8 eight_zeros = _mm512_testn_epi64_mask(digits, digits);
        // Zero digits in front of the number among the sixteen characters.
        const __m512i lowest_bit = _mm512_and_si512(digits, _mm512_sub_epi64(_mm512_setzero_si512(), digits));
        __m512i leading = _mm512_add_epi64(
            broadcast(8),
            _mm512_srli_epi64(_mm512_sub_epi64(broadcast(63), _mm512_lzcnt_epi64(lowest_bit)), 3));
        leading = _mm512_mask_mov_epi64(leading, eight_zeros, broadcast(16));
        leading = _mm512_mask_mov_epi64(leading, digit_ahead, broadcast(7));
        // Trailing zero digits dropped below most - 1 places (n < 10^7 there, all in the eight).
        const __m512i trailing = _mm512_srli_epi64(_mm512_lzcnt_epi64(digits), 3);
        const __m512i dropped = _mm512_maskz_min_epu64(two_fewer, trailing, places);
        const __m512i shown_places = _mm512_sub_epi64(places, dropped);

        // Each lane's slot: the separator, '-' for a negative value, the whole digits from `start`
        // (at least one), the point, the places.
        const __m512i start = _mm512_min_epi64(leading, _mm512_sub_epi64(broadcast(15), places));
        const __m512i whole = _mm512_sub_epi64(_mm512_sub_epi64(broadcast(16), places), start);
        const __m512i negative = _mm512_srli_epi64(_mm512_cvtepu32_epi64(loaded), 31);
        const __m512i prefix = _mm512_add_epi64(one, negative);
        const __m512i point = _mm512_add_epi64(prefix, whole);
        const __mmask8 has_places = _mm512_test_epi64_mask(shown_places, shown_places);
        __m512i length = _mm512_mask_add_epi64(point, has_places, point, _mm512_add_epi64(shown_places, one));
        length = _mm512_mask_mov_epi64(length, not_finite,
                                       broadcast(static_cast<std::int64_t>(1 + missing.size())));
        const __m512i offset = _mm512_and_si512(_mm512_sub_epi64(start, prefix), broadcast(0xFF));
        const __m512i flags = _mm512_mask_or_epi64(negative, not_finite, negative, broadcast(2));
        const __m512i fields =
            _mm512_or_si512(_mm512_or_si512(offset, _mm512_slli_epi64(point, 8)),
                            _mm512_or_si512(_mm512_slli_epi64(length, 16), _mm512_slli_epi64(flags, 24)));
        const __m512i ahead_characters =
            _mm512_or_si512(broadcast(0x3030303030303030), _mm512_slli_epi64(ahead, 56));
        const __m512i digit_characters = _mm512_or_si512(digits, broadcast(0x3030303030303030));

        for (int half_of_eight = 0; half_of_eight < 2; ++half_of_eight) {
            const __m512i slots =
                _mm512_permutex2var_epi64(ahead_characters, slot_words[half_of_eight], digit_characters);
            const __m512i slot_offset = spread(fields, half_of_eight, 0);
            const __m512i slot_point = spread(fields, half_of_eight, 1);
            const __m512i slot_length = spread(fields, half_of_eight, 2);
            const __m512i slot_flags = spread(fields, half_of_eight, 3);
            __m512i index = _mm512_add_epi8(position, slot_offset);
            index = _mm512_mask_sub_epi8(index, _mm512_cmpgt_epu8_mask(in_slot, slot_point), index,
                                         _mm512_set1_epi8(1));
            __m512i text = _mm512_permutexvar_epi8(index, slots);
            text = _mm512_mask_mov_epi8(text, _mm512_cmpeq_epi8_mask(in_slot, slot_point),
                                        _mm512_set1_epi8('.'));
            text = _mm512_mask_mov_epi8(text, k_first_bytes, separators);
            text = _mm512_mask_mov_epi8(
                text, (k_first_bytes << 1) & _mm512_test_epi8_mask(slot_flags, _mm512_set1_epi8(1)),
                _mm512_set1_epi8('-'));
            text = _mm512_mask_mov_epi8(text, _mm512_test_epi8_mask(slot_flags, _mm512_set1_epi8(2)),
                                        missing_slots);
            const __mmask64 kept = _mm512_cmplt_epu8_mask(in_slot, slot_length);
            _mm512_storeu_si512(at, _mm512_maskz_compress_epi8(kept, text));
            at += std::popcount(kept);
        }
    }
    return at;
}

} // namespace

char* put_float_fields_eight_at_once(char* at, const float* values, std::size_t count, char separator,
                                     std::string_view missing, std::size_t& next) {
    next = 0;
    if (count < 8 || missing.size() > 15 || !has_the_instructions())
        return at;
    return put_eight_at_once(at, values, count, separator, missing, next);
}

#else

char* put_float_fields_eight_at_once(char* at, const float*, std::size_t, char, std::string_view,
                                     std::size_t& next) {
    next = 0;
    return at;
}

#endif
