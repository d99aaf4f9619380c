// Eight float fields at once with AVX-512: the steps of export/number_fields_lanes.inc on the lane
// operations below, and the texts put together with byte shuffles and one compress per four fields.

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

// The lane operations of export/number_fields_lanes.inc as AVX-512 instructions.
using Words = __m512i;
using Reals = __m512d;
using Mask = __mmask8;
using Bytes = __m512i;
using ByteMask = __mmask64;

#define LANES EIGHT_AT_ONCE inline

LANES Words words(std::int64_t value) {
    return _mm512_set1_epi64(value);
}
LANES Words load_float_bits(const float* values) {
    return _mm512_cvtepu32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(values)));
}
LANES Words add(Words a, Words b) {
    return _mm512_add_epi64(a, b);
}
LANES Words sub(Words a, Words b) {
    return _mm512_sub_epi64(a, b);
}
LANES Words and_(Words a, Words b) {
    return _mm512_and_si512(a, b);
}
LANES Words or_(Words a, Words b) {
    return _mm512_or_si512(a, b);
}
template <unsigned count> LANES Words shl(Words a) {
    return _mm512_slli_epi64(a, count);
}
template <unsigned count> LANES Words shr(Words a) {
    return _mm512_srli_epi64(a, count);
}
// The low 32 bits of each times those of the other.
LANES Words mul32(Words a, Words b) {
    return _mm512_mul_epu32(a, b);
}
LANES Words mullo(Words a, Words b) {
    return _mm512_mullo_epi64(a, b);
}
LANES Words min_signed(Words a, Words b) {
    return _mm512_min_epi64(a, b);
}
LANES Words max_signed(Words a, Words b) {
    return _mm512_max_epi64(a, b);
}
LANES Words min_unsigned(Words a, Words b) {
    return _mm512_min_epu64(a, b);
}
LANES Words leading_zero_bits(Words a) {
    return _mm512_lzcnt_epi64(a);
}
LANES Mask ge_unsigned(Words a, Words b) {
    return _mm512_cmpge_epu64_mask(a, b);
}
LANES Mask lt_unsigned(Words a, Words b) {
    return _mm512_cmplt_epu64_mask(a, b);
}
LANES Mask ge_signed(Words a, Words b) {
    return _mm512_cmpge_epi64_mask(a, b);
}
LANES Mask is_zero(Words a) {
    return _mm512_testn_epi64_mask(a, a);
}
LANES Mask is_nonzero(Words a) {
    return _mm512_test_epi64_mask(a, a);
}
// value in the lanes of mask, a in the others.
LANES Words select(Words a, Mask mask, Words value) {
    return _mm512_mask_mov_epi64(a, mask, value);
}

LANES Reals reals(double value) {
    return _mm512_set1_pd(value);
}
// The float whose bits are each lane's low 32.
LANES Reals float_bits_to_reals(Words bits) {
    return _mm512_cvtps_pd(_mm256_castsi256_ps(_mm512_cvtepi64_epi32(bits)));
}
LANES Reals bits_to_reals(Words bits) {
    return _mm512_castsi512_pd(bits);
}
LANES Reals add(Reals a, Reals b) {
    return _mm512_add_pd(a, b);
}
LANES Reals sub(Reals a, Reals b) {
    return _mm512_sub_pd(a, b);
}
LANES Reals mul(Reals a, Reals b) {
    return _mm512_mul_pd(a, b);
}
LANES Reals select(Reals a, Mask mask, Reals value) {
    return _mm512_mask_mov_pd(a, mask, value);
}
// To the nearest whole number, ties to even.
LANES Reals round_nearest(Reals a) {
    return _mm512_roundscale_pd(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}
LANES Reals round_down(Reals a) {
    return _mm512_roundscale_pd(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}
// Whole numbers; those out of range (and not finite) as all ones.
LANES Words to_words(Reals a) {
    return _mm512_cvttpd_epu64(a);
}
LANES Mask lt(Reals a, Reals b) {
    return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ);
}
// 10^(index % 16).
LANES Reals power_of_ten(Words index) {
    using number_text_detail::k_powers_of_ten;
    return _mm512_permutex2var_pd(_mm512_load_pd(k_powers_of_ten.data()), index,
                                  _mm512_load_pd(k_powers_of_ten.data() + 8));
}

LANES Bytes bytes(char value) {
    return _mm512_set1_epi8(value);
}
LANES Bytes byte_positions() {
    return _mm512_load_si512(k_positions.data());
}
LANES Bytes four_times(const char* sixteen) {
    return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen)));
}
// The two words of lane 4 * half + s, first and then second, in slot s.
LANES Bytes slot_characters(Words first, Words second, int half) {
    const __m512i slot_words[2] = {_mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0),
                                   _mm512_set_epi64(15, 7, 14, 6, 13, 5, 12, 4)};
    return _mm512_permutex2var_epi64(first, slot_words[half], second);
}
// Byte `field` of the 64-bit words of lanes 4 * half .. 4 * half + 3 in every byte of their slots.
LANES Bytes spread(Words words, int half, int field) {
    return _mm512_permutexvar_epi8(
        _mm512_load_si512(k_lane_fields[static_cast<std::size_t>(4 * half + field)].data()), words);
}
LANES Bytes bytes_and(Bytes a, Bytes b) {
    return _mm512_and_si512(a, b);
}
LANES Bytes bytes_add(Bytes a, Bytes b) {
    return _mm512_add_epi8(a, b);
}
LANES Bytes bytes_sub(Bytes a, Bytes b) {
    return _mm512_sub_epi8(a, b);
}
LANES Bytes bytes_select(Bytes a, ByteMask mask, Bytes value) {
    return _mm512_mask_mov_epi8(a, mask, value);
}
LANES ByteMask bytes_gt(Bytes a, Bytes b) {
    return _mm512_cmpgt_epu8_mask(a, b);
}
LANES ByteMask bytes_lt(Bytes a, Bytes b) {
    return _mm512_cmplt_epu8_mask(a, b);
}
LANES ByteMask bytes_eq(Bytes a, Bytes b) {
    return _mm512_cmpeq_epi8_mask(a, b);
}
LANES ByteMask bytes_test(Bytes a, Bytes b) {
    return _mm512_test_epi8_mask(a, b);
}
// Byte index % 64 of table, in each byte.
LANES Bytes bytes_permute(Bytes index, Bytes table) {
    return _mm512_permutexvar_epi8(index, table);
}
// The kept bytes one after the other at at, in one store of 64 bytes; returns their end.
LANES char* store_kept(char* at, Bytes text, ByteMask kept) {
    _mm512_storeu_si512(at, _mm512_maskz_compress_epi8(kept, text));
    return at + std::popcount(kept);
}

#include "export/number_fields_lanes.inc"

#undef LANES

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
