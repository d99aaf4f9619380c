#include "export/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

std::string text_of(float value) {
    char text[k_float_text_room];
    return {text, put_float_text(text, value)};
}

TEST(NumberText, FloatsInTheirShortForm) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, "0"},           {-0.0f, "-0"},           {1.0f, "1"},          {0.1f, "0.1"},
        {-0.25f, "-0.25"},     {12345.5f, "12345.5"},   {0.001f, "0.001"},    {0.0015f, "0.0015"},
        {9999999.0f, "9999999"}, {1e7f, "1e+07"},       {0.3333333f, "0.3333333"}, {1000.1f, "1000.1"},
        {3e19f, "3e+19"},      {1e-45f, "1e-45"},       {-999.25f, "-999.25"}, {16777216.0f, "16777216"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_of(c.value), c.text) << c.text;
}

// Every float reads back as itself, whatever path wrote it; a sample of all bit patterns.
TEST(NumberText, EveryFloatReadsBackAsItself) {
    for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 997) {
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        if (!std::isfinite(value))
            continue;
        const auto text = text_of(value);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(std::strtof(text.c_str(), nullptr)), bits) << text;
    }
}

TEST(NumberText, WholeNumbers) {
    for (const std::uint64_t value : {0ull, 7ull, 10ull, 99ull, 100ull, 4294967295ull, 18446744073709551615ull}) {
        char text[k_longest_uint_text];
        EXPECT_EQ(std::string(text, put_uint_text(text, value)), std::to_string(value));
    }
}

} // namespace
