#pragma once

// The command line of talvex2-unpack:
//   talvex2-unpack [--from DIR] [--to DIR] [--registry FILE] [--work DIR] [PACKAGE]
//   talvex2-unpack --watch [--settle SECONDS] [--from DIR] [--to DIR] [--registry FILE] [--work DIR]
//   talvex2-unpack --wells [--json] [--quiet MINUTES] [--to DIR] [--work DIR]
// Values may also follow an '=' ("--to=/data/gti").

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct UnpackOptions {
    std::optional<std::string> from, to, registry, work;
    std::string package; // empty: every package of the input folder
    bool help = false;
    bool version = false;
    bool watch = false;                         // stay running and unpack the packages as they arrive
    double settle_seconds = 10;                 // how long an arrived package must stay unchanged
    bool wells = false;                         // list the wells by the time of their newest record
    bool json = false;                          // with wells: as JSON
    std::optional<std::uint32_t> quiet_minutes; // with wells: quiet after this long, else the setting
};

// Throws std::invalid_argument with a message for the user when the command line is not valid.
UnpackOptions parse_unpack_options(const std::vector<std::string>& arguments);

extern const char* const k_unpack_usage;
