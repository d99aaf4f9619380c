// Writes a well file of 64 parameters, as a station with every sensor on its rig records them: the
// drilling parameters again and again under numbered keys, a record every 10 s for two days. For the
// viewer's screenshots, to show that many tracks stay legible.
//
// Usage: make_wide_well <file>

#include "library/encoding.h"
#include "library/time_works.h"
#include "realtime/file_storage.h"
#include "tests/support/drilling_samples.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_wide_well <file>\n");
        return 2;
    }
    constexpr int k_params = 64;
    try {
        const auto& drilling = test_support::drilling_parameters();
        const auto records =
            test_support::drilling_records(lib::to_seconds(2026, 12, 1, 0, 0, 0), 17280, 1200.0f, 7);
        FileStorage storage;
        for (int p = 0; p < k_params; ++p) {
            const auto& parameter = drilling[static_cast<std::size_t>(p) % drilling.size()];
            const auto round = p / static_cast<int>(drilling.size());
            storage.add_param({{lib::utf8_to_cp1251(parameter.name), lib::utf8_to_cp1251(parameter.unit), ""},
                               std::string(parameter.key) + (round ? std::to_string(round + 1) : ""),
                               parameter.low,
                               parameter.high});
        }
        for (const auto& record : records) {
            const auto at = storage.add_record(
                {record.time, record.depth_z, record.depth_cur, record.lag_depth, record.operation, {}});
            for (int p = 0; p < k_params; ++p)
                storage.values(at)[static_cast<std::size_t>(p)] =
                    record.values[static_cast<std::size_t>(p) % record.values.size()];
        }
        storage.write_file(argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_wide_well: %s: %s\n", argv[1], error.what());
        return 1;
    }
    return 0;
}
