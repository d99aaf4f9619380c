#pragma once

// The command line of talvex2-export.

#include "export/export_file.h"

#include <optional>
#include <string>
#include <vector>

extern const char* const k_export_usage;

struct ExportOptions {
    std::string input;
    std::string output;
    std::optional<ExportFormat> format; // by the output's extension when not given
    std::optional<std::string> data_folder;
    ExportRequest request;
};

// Throws std::invalid_argument with a message for the user on a wrong command line.
ExportOptions parse_export_options(const std::vector<std::string>& arguments);
