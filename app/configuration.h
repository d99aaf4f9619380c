#pragma once

// The desktop program's side of the two folder settings: writing them back into "talvex2.ini"
// (reading is the core's load_settings) and taking them over from the settings dialog.

#include "pipeline/configuration.h"

#include <optional>
#include <string>

// Writes "to_path", then "from_path", into section "options", keeping the rest of the file.
// False when the file cannot be written.
bool save_settings(const std::string& file_name, const CONFIGURATION& configuration);

// The folders typed into the settings dialog, stored as the settings keep them: a leading "~/" (or
// "~" alone) is the home folder, and each gets a trailing '/' when it has at least 2 characters and
// lacks one; a one-character or empty value stays.
void accept_settings(CONFIGURATION& configuration, const std::string& typed_from_path,
                     const std::string& typed_to_path);

// What is wrong with the folders typed into the dialog when one is given, but neither from the root
// nor from the home folder: the message names it as typed and says how to give it; nothing when
// both are empty or usable.
std::optional<std::string> relative_folder_problem(const std::string& typed_from_path,
                                                   const std::string& typed_to_path);

// The user has confirmed the folders: the settings file names both of them. Until then nothing is
// unpacked, not even into the default data folder.
bool settings_confirmed(const std::string& settings_file);

// A folder setting the program may use: set, and absolute. An empty or relative one would be taken
// relative to whatever folder the program was started from.
bool folder_is_usable(const std::string& folder);

// The settings dialog is shown at start: a first start (no folders set), or folders that are not
// usable or do not exist.
bool settings_need_asking(const CONFIGURATION& configuration);

// Why a run, with one package or with all of the input folder, cannot start with these settings;
// empty when it can.
std::string run_refusal(const CONFIGURATION& configuration, bool all_packages);
