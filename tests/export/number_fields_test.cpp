#include "export/number_fields.h"
#include "export/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::string one_by_one(const std::vector<float>& values, char separator, std::string_view missing) {
    std::string text(values.size() * (1 + k_longest_float_text + missing.size()) + 64, '\0');
    text.resize(static_cast<std::size_t>(
        put_float_fields_one_by_one(text.data(), values.data(), values.size(), separator, missing) -
        text.data()));
    return text;
}

TEST(NumberFields, EachValueAfterItsSeparatorAndMissingValuesAsTheMissingText) {
    const std::vector<float> values = {1.5f, std::numeric_limits<float>::quiet_NaN(), -0.25f,
                                       std::numeric_limits<float>::infinity(), 1e-5f};
    std::string text(128, '\0');
    text.resize(static_cast<std::size_t>(
        put_float_fields(text.data(), values.data(), values.size(), ' ', "-999.25") - text.data()));
    EXPECT_EQ(text, " 1.5 -999.25 -0.25 -999.25 1e-05");
}

using EightAtOnce = char* (*)(char*, const float*, std::size_t, char, std::string_view, std::size_t&);

// The eight at once with the instructions, where the processor has them, and its lane logic in
// plain C++ on every processor.
const struct {
    const char* name;
    EightAtOnce write;
    bool everywhere;
} k_eight_at_once[] = {
    {"with the instructions", put_float_fields_eight_at_once, false},
    {"in plain C++", put_float_fields_eight_portably, true},
};

// The runs of eight that the eight at once writes, then the rest one by one; empty where it writes
// none and need not.
std::string eight_at_once(const std::vector<float>& values, char separator, std::string_view missing,
                          EightAtOnce write, bool everywhere) {
    std::string text(values.size() * 24 + 64, '\0');
    std::size_t next = 0;
    char* end = write(text.data(), values.data(), values.size(), separator, missing, next);
    if (next == 0 && !everywhere) {
        EXPECT_EQ(end, text.data()) << "it wrote without taking values";
        return {};
    }
    EXPECT_EQ(next, values.size() - values.size() % 8);
    end = put_float_fields_one_by_one(end, values.data() + next, values.size() - next, separator, missing);
    text.resize(static_cast<std::size_t>(end - text.data()));
    return text;
}

// Values of every kind in every lane of a run of eight: the eight at once must write exactly what
// the one by one writes, including the runs it hands back to it.
TEST(NumberFields, EightAtOnceWritesTheSameTextsAsOneByOne) {
    std::vector<float> kinds = {0.0f,
                                -0.0f,
                                1.0f,
                                0.5f,
                                1024.0f,
                                0.001f,
                                1e-3f * 0.999f,
                                9999999.0f,
                                1e7f,
                                0.1f,
                                -37.638f,
                                1000.1f,
                                0.3333333f,
                                123456.7f,
                                2097151.9f,
                                2097152.0f,
                                2097152.25f,
                                4194305.0f,
                                0.0015f,
                                -999.25f,
                                1234.5677f,
                                0.012345678f,
                                std::numeric_limits<float>::quiet_NaN(),
                                -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::denorm_min(),
                                3e19f};
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        const auto bits = static_cast<std::uint32_t>(random());
        // Mostly the range written digit by digit, sometimes any float at all.
        kinds.push_back(i % 8 == 0
                            ? std::bit_cast<float>(bits)
                            : std::ldexp(static_cast<float>(bits >> 8), static_cast<int>(bits % 34) - 34));
        kinds.push_back(static_cast<float>(static_cast<int>(bits % 2000000) - 1000000) / 1000.0f);
    }
    for (const auto& way : k_eight_at_once) {
        for (const auto missing : {"", "-999.25", "-1999.25"}) {
            // Each kind in each of the eight lanes: shifted by one value a pass.
            for (std::size_t shift = 0; shift < 8; ++shift) {
                std::vector<float> values(shift, 2.5f);
                values.insert(values.end(), kinds.begin(), kinds.end());
                const auto text = eight_at_once(values, ',', missing, way.write, way.everywhere);
                if (!text.empty()) {
                    ASSERT_EQ(text, one_by_one(values, ',', missing))
                        << way.name << ", shift " << shift << ", missing \"" << missing << '"';
                }
            }
        }
    }
}

// Every float of the start of the lowest plain binade, of one with ties between two decimals that
// both read back, and of the highest: the lanes' places, rounding and digits float by float.
TEST(NumberFields, EightAtOnceWritesWholeBinadesAsOneByOne) {
    const struct {
        float from;
        const char* what;
    } ranges[] = {{1e-3f, "the lowest plain values"},
                  {0x1p21f, "ties between two decimals"},
                  {0x1p23f, "the highest plain values"}};
    for (const auto& range : ranges) {
        std::vector<float> values(1 << 18);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = std::bit_cast<float>(std::bit_cast<std::uint32_t>(range.from) +
                                             static_cast<std::uint32_t>(i));
        const auto expected = one_by_one(values, ' ', "");
        for (const auto& way : k_eight_at_once) {
            const auto text = eight_at_once(values, ' ', "", way.write, way.everywhere);
            if (!text.empty()) {
                ASSERT_EQ(text, expected) << way.name << ", " << range.what;
            }
        }
    }
}

} // namespace
