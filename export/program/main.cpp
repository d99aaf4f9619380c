// talvex2-export: a realtime data file to LAS 2.0 or CSV.
//
// Exit codes: 0 exported (warnings about a damaged file on standard error), 1 the file could not be
// read or the output not written, 2 wrong command line.

#include "export/program/export_options.h"
#include "library/command_line.h"
#include "library/program_start.h"
#include "pipeline/configuration.h"

#include <cstdio>
#include <stdexcept>

namespace {

constexpr int k_exported = 0;
constexpr int k_failed = 1;
constexpr int k_bad_usage = 2;

} // namespace

int main(int argc, char** argv) {
    lib::open_standard_descriptors();
    lib::use_user_locale();
    if (lib::answer_help_or_version(argc, argv, "talvex2-export " TALVEX_VERSION, k_export_usage))
        return k_exported;
    ExportOptions options;
    try {
        options = parse_export_options(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "talvex2-export: %s\n\n%s", error.what(), k_export_usage);
        return k_bad_usage;
    }
    options.request.data_folder = options.data_folder.value_or(configured_data_folder());
    try {
        const auto opened = open_realtime_file(options.input);
        for (const auto& warning : opened.warnings)
            std::fprintf(stderr, "talvex2-export: %s: %s\n", options.input.c_str(), warning.c_str());
        export_file(opened, options.input, options.request, options.output);
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "talvex2-export: %s: %s\n", options.input.c_str(), error.what());
        return k_bad_usage;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "talvex2-export: %s\n", error.what());
        return k_failed;
    }
    return k_exported;
}
