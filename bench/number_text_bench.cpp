// Float fields as the exports write them (a separator, then the shortest text that reads back)
// written by put_float_fields, by put_float_text one at a time, by std::to_chars and by {fmt}: the
// reason the exports have a formatter of their own. The values are what a station logs: depths,
// rates and pressures with two or three decimals, plus a few with all a float's digits.

#include "export/number_fields.h"
#include "export/number_text.h"

#include <benchmark/benchmark.h>
#include <fmt/compile.h>

#include <charconv>
#include <random>
#include <vector>

namespace {

constexpr std::size_t k_values = 4096;

std::vector<float> logged_values() {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> hundredths(-100000, 500000);
    std::uniform_real_distribution<float> any(0.0f, 3000.0f);
    std::vector<float> values(k_values);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = i % 8 == 7 ? any(random) : static_cast<float>(hundredths(random)) / 100.0f;
    return values;
}

// Writes every value after a comma with write(at, value) and counts the values.
template <typename Write> void write_fields(benchmark::State& state, Write write) {
    const auto values = logged_values();
    std::vector<char> text(values.size() * (1 + k_float_text_room));
    for (auto _ : state) {
        char* at = text.data();
        for (const float value : values) {
            *at++ = ',';
            at = write(at, value);
        }
        benchmark::DoNotOptimize(at);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void BM_PutFloatFields(benchmark::State& state) {
    const auto values = logged_values();
    std::vector<char> text(values.size() * (1 + k_longest_float_text));
    for (auto _ : state) {
        char* const end = put_float_fields(text.data(), values.data(), values.size(), ',', "");
        benchmark::DoNotOptimize(end);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_PutFloatFields);

void BM_PutFloatText(benchmark::State& state) {
    write_fields(state, [](char* at, float value) { return put_float_text(at, value); });
}
BENCHMARK(BM_PutFloatText);

void BM_StdToChars(benchmark::State& state) {
    write_fields(state, [](char* at, float value) { return std::to_chars(at, at + 32, value).ptr; });
}
BENCHMARK(BM_StdToChars);

void BM_Fmt(benchmark::State& state) {
    write_fields(state, [](char* at, float value) { return fmt::format_to(at, FMT_COMPILE("{}"), value); });
}
BENCHMARK(BM_Fmt);

} // namespace

BENCHMARK_MAIN();
