/*
 * Checks that put_float_text writes every float in a short form that reads back as that float.
 * Fixed cases, a sampled round trip over all bit patterns, and a comparison with std::to_chars
 * over whole binades and around powers and limits are the tests. Magnitudes from 1e-3 up to 1e7
 * are written plainly, others with an exponent, with ties going to the even digit. put_uint_text
 * is checked against std::to_string up to the largest uint64.
 */
#include "export/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string text_of(float value) {
    // put_float_text returns the end of what it wrote, which bounds the string.
    char text[k_float_text_room];
    return {text, put_float_text(text, value)};
}

TEST(NumberText, FloatsInTheirShortForm) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {1.0f, "1"},
        {0.1f, "0.1"},
        {-0.25f, "-0.25"},
        {12345.5f, "12345.5"},
        {0.001f, "0.001"},
        {0.0015f, "0.0015"},
        {9999999.0f, "9999999"},
        {1e7f, "1e+07"},
        {0.3333333f, "0.3333333"},
        {1000.1f, "1000.1"},
        {3e19f, "3e+19"},
        {1e-45f, "1e-45"},
        {-999.25f, "-999.25"},
        {16777216.0f, "16777216"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_of(c.value), c.text) << c.text;
}

// Every float reads back as itself, whatever path wrote it; a sample of all bit patterns.
TEST(NumberText, EveryFloatReadsBackAsItself) {
    // Steps of 997 visit about 4.3 million bit patterns; infinities and NaNs are skipped.
    for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 997) {
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        if (!std::isfinite(value))
            continue;
        const auto text = text_of(value);
        // Comparing bits rather than values tells -0 apart from 0.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(std::strtof(text.c_str(), nullptr)), bits) << text;
    }
}

// std::to_chars is the reference: in fixed notation it gives the fewest places that read back, the
// nearest of those, ties to the even digit; outside the plain range, its shortest form.
std::string reference_of(float value) {
    char text[64];
    const float magnitude = std::fabs(value);
    // The plain range matches the writer's: 9999999 is written plainly, while 1e7 takes an
    // exponent.
    const bool plain = magnitude >= 1e-3f && magnitude < 1e7f;
    const auto result = plain ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                              : std::to_chars(text, text + sizeof text, value);
    return {text, result.ptr};
}

std::uint32_t bits_of(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// Every float of whole binades, and a few floats either side of each power of two and of ten and of
// the limits of the plain range and of float itself.
TEST(NumberText, FewestPlacesAndNearestAsTheReference) {
    const struct {
        std::uint32_t from, to;
        const char* what;
    } ranges[] = {
        {bits_of(1e-3f), bits_of(0x1p-9f), "the lowest plain values"},
        {bits_of(1.0f), bits_of(2.0f), "one to two"},
        {bits_of(0x1p21f), bits_of(0x1p22f), "ties between two decimals that both read back"},
        {bits_of(0x1p23f), bits_of(1e7f), "the highest plain values"},
    };
    for (const auto& range : ranges) {
        for (std::uint32_t bits = range.from; bits < range.to; ++bits) {
            const float value = std::bit_cast<float>(bits);
            ASSERT_EQ(text_of(value), reference_of(value)) << range.what;
        }
    }

    std::vector<float> edges = {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                                std::numeric_limits<float>::max(), 1e-3f, 1e7f};
    // Every power of two from the smallest denormal to the largest float.
    for (int e = -149; e <= 127; ++e)
        edges.push_back(std::ldexp(1.0f, e));
    // Powers of ten are parsed with from_chars, so each is the nearest float to that decimal.
    for (int e = -37; e <= 38; ++e) {
        const auto text = "1e" + std::to_string(e);
        float power = 0;
        ASSERT_EQ(std::from_chars(text.data(), text.data() + text.size(), power).ec, std::errc()) << text;
        edges.push_back(power);
    }
    for (const float edge : edges) {
        for (int step = -16; step <= 16; ++step) {
            const auto bits = static_cast<std::int64_t>(bits_of(edge)) + step;
            // Bit patterns at or below zero, or at infinity and above, are not finite positive
            // floats and are skipped.
            if (bits <= 0 || bits >= bits_of(std::numeric_limits<float>::infinity()))
                continue;
            for (const float value : {std::bit_cast<float>(static_cast<std::uint32_t>(bits)),
                                      -std::bit_cast<float>(static_cast<std::uint32_t>(bits))})
                ASSERT_EQ(text_of(value), reference_of(value)) << "bits " << bits;
        }
    }
}

TEST(NumberText, TiesGoToTheEvenDigit) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {2097152.25f, "2097152.2"},
        {2097152.75f, "2097152.8"},
        {-2097153.25f, "-2097153.2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_of(c.value), c.text);
}

TEST(NumberText, WholeNumbers) {
    for (const std::uint64_t value :
         {0ull, 7ull, 10ull, 99ull, 100ull, 4294967295ull, 18446744073709551615ull}) {
        // k_longest_uint_text must hold the twenty digits of the largest uint64.
        char text[k_longest_uint_text];
        EXPECT_EQ(std::string(text, put_uint_text(text, value)), std::to_string(value));
    }
}

} // namespace
