#pragma once

// The desktop program's side of the two folder settings: writing them back into "talvex2.ini"
// (reading is the core's load_settings) and taking them over from the settings dialog.

#include "pipeline/configuration.h"

#include <string>

// Writes "to_path", then "from_path", into section "options", keeping the rest of the file.
// False when the file cannot be written.
bool save_settings(const std::string& file_name, const CONFIGURATION& configuration);

// The folders typed into the settings dialog, stored as the settings keep them: each gets a trailing
// '/' when it has at least 2 characters and lacks one; a one-character or empty value stays.
void accept_settings(CONFIGURATION& configuration, const std::string& typed_from_path,
                     const std::string& typed_to_path);
