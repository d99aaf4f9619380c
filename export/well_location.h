#pragma once

// The area and the well of a realtime file kept in the data folder's layout
// "<data folder>/<area>/<well>/<file>".

#include <optional>
#include <string>

struct WellLocation {
    std::string area; // UTF-8, as the folder names are
    std::string well;
};

// Nothing when the file does not lie exactly two folders below the data folder.
std::optional<WellLocation> well_location(const std::string& file, const std::string& data_folder);
