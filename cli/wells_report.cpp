/*
 * Prints the wells report. print_wells builds the well-file index from the request's index file,
 * gets the wells in order from wells_by_freshness, and hands them to one of two printers chosen by
 * request.json. print_json writes one object holding the request's time, its quiet limit and a
 * wells array. print_lines writes one aligned line per well. Both keep the order they are given.
 */
#include "cli/wells_report.h"

#include "cli/json_text.h"
#include "library/time_works.h"
#include "pipeline/well_file_index.h"
#include "pipeline/well_freshness.h"

namespace {

void print_json(const WellsReportRequest& request, const std::vector<WellFreshness>& wells, std::FILE* out) {
    std::fprintf(out, "{\"now\": %s, \"quiet_minutes\": %u, \"wells\": [",
                 json_string(lib::iso_date_time(request.now)).c_str(), request.quiet_minutes);
    // The first element follows the opening bracket on a new line, and every later one is preceded
    // by a comma and a newline, so no trailing comma is ever written.
    const char* separator = "\n";
    for (const auto& well : wells) {
        std::fprintf(out, "%s  {\"area\": %s, \"well\": %s, \"quiet\": %s", separator,
                     json_string(well.area).c_str(), json_string(well.well).c_str(),
                     well.quiet ? "true" : "false");
        // A well without a newest record gets null in all three time fields, so every element
        // carries the same keys.
        if (well.newest)
            std::fprintf(out, ", \"newest\": %s, \"newest_seconds\": %u, \"age_seconds\": %u",
                         json_string(lib::iso_date_time(*well.newest)).c_str(), *well.newest, well.age);
        else
            std::fputs(", \"newest\": null, \"newest_seconds\": null, \"age_seconds\": null", out);
        std::fputs("}", out);
        separator = ",\n";
    }
    // An empty list closes on the opening line; otherwise the closing bracket gets a line of its
    // own.
    std::fputs(wells.empty() ? "]}\n" : "\n]}\n", out);
}

void print_lines(const std::vector<WellFreshness>& wells, std::FILE* out) {
    for (const auto& well : wells) {
        const auto name = printable_text(well.area) + "/" + printable_text(well.well);
        const auto newest = well.newest
                                ? lib::iso_date_time(*well.newest) + "  " + age_text(well.age) + " назад"
                                : std::string("нет записей");
        // The quiet marker and the blank prefix are both eight characters wide, so the names line
        // up in one column.
        std::fprintf(out, "%s%s  %s\n", well.quiet ? "МОЛЧИТ  " : "        ", name.c_str(), newest.c_str());
    }
}

} // namespace

void print_wells(const WellsReportRequest& request, std::FILE* out) {
    const WellFileIndex index(request.index_file);
    const auto wells = wells_by_freshness(request.data_folder, index, request.now, request.quiet_minutes);
    if (request.json)
        print_json(request, wells, out);
    else
        print_lines(wells, out);
}
