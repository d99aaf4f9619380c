/*
 * Writes runs of float fields: put_float_fields lets the eight-at-once path take as many leading
 * values as it will, then writes the rest one by one.
 */
#include "export/number_fields.h"

#include "export/number_text.h"

#include <cmath>
#include <cstring>

char* put_float_fields_one_by_one(char* at, const float* values, std::size_t count, char separator,
                                  std::string_view missing) {
    for (std::size_t i = 0; i < count; ++i) {
        *at++ = separator;
        if (std::isfinite(values[i])) {
            at = put_float_text(at, values[i]);
        } else {
            // Copied as is; an empty missing text leaves just the separator.
            std::memcpy(at, missing.data(), missing.size());
            at += missing.size();
        }
    }
    return at;
}

char* put_float_fields(char* at, const float* values, std::size_t count, char separator,
                       std::string_view missing) {
    std::size_t next = 0;
    at = put_float_fields_eight_at_once(at, values, count, separator, missing, next);
    return put_float_fields_one_by_one(at, values + next, count - next, separator, missing);
}
