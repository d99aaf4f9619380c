#pragma once

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

// What one extraction may write: bytes in all, and free space that must stay on the folder's disk.
struct ExtractionLimits {
    std::uint64_t bytes = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t free_space_margin = 0;
};

enum class Extracted {
    whole,      // every regular file was extracted
    incomplete, // something was left out for an error
    over_limit, // the limits stopped the extraction; the member that passed them is left out
};

// Extracts every regular file of a 7-Zip or RAR archive into the folder (created when missing),
// without the stored folders; a file already there is replaced. Links, devices and folders
// create nothing. A member that cannot be extracted whole (damaged data, a failed CRC, a name
// that is no file name) is left out and named on errors, and the members after it are still
// extracted while the archive can be read. The limits are checked as the data is written; passing
// them ends the extraction, named on errors.
Extracted extract_flat(const std::string& archive_path, const std::string& folder, std::ostream& errors,
                       const ExtractionLimits& limits = {});
