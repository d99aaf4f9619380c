#pragma once

// The data folder as other programs of the station software find it: the value "DataPath" of the
// per-user settings store "Software\Morvane\Talvex" (QSettings "Morvane", "Talvex"). Written, never read.

#include <string>

// False when the store cannot be written.
bool write_data_path_mirror(const std::string& to_path);
