#pragma once

// talvex2-unpack --wells: every well of the data folder with the time of its newest record and how
// long ago that was, the wells that have gone quiet first; as lines for people or as JSON.

#include <cstdint>
#include <cstdio>
#include <string>

struct WellsReportRequest {
    std::string data_folder; // ending with '/'
    std::string index_file;  // the well-file index of the work folder, "<work folder>.wells"
    std::uint32_t quiet_minutes = 0;
    std::uint32_t now = 0; // the program's calendar
    bool json = false;
};

void print_wells(const WellsReportRequest& request, std::FILE* out);
