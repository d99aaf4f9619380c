#pragma once

// Runs of float fields as the exports write them: each value after a separator, in the text
// put_float_text gives it (export/number_text.h), a value that is not finite as the missing text.
// Processors with AVX-512 write eight values at once (export/number_fields_avx512.cpp); the text
// is the same either way. The lane logic of the eight at once (export/number_fields_lanes.inc) is
// also compiled in plain C++ (export/number_fields_portable.cpp), so that every processor checks it.

#include <cstddef>
#include <string_view>

// at needs room for count * (1 + k_longest_float_text) characters, and for count * (1 +
// missing.size()) when that is more.
char* put_float_fields(char* at, const float* values, std::size_t count, char separator,
                       std::string_view missing);

// The same, one value at a time.
char* put_float_fields_one_by_one(char* at, const float* values, std::size_t count, char separator,
                                  std::string_view missing);

// Eight values at once, while they allow it; returns the values it wrote through next. Processors
// without the instructions write none of them.
char* put_float_fields_eight_at_once(char* at, const float* values, std::size_t count, char separator,
                                     std::string_view missing, std::size_t& next);

// The steps of the eight at once, lane by lane in plain C++ on any processor: the same text, slower
// than one by one; what the tests check the lane logic with where the instructions are missing.
char* put_float_fields_eight_portably(char* at, const float* values, std::size_t count, char separator,
                                      std::string_view missing, std::size_t& next);
