#pragma once

// Text for the JSON that talvex2-unpack prints for monitoring (--status --json, --wells --json).

#include <string>

// The text as a JSON string: quoted, with quotes, backslashes and control characters escaped. Other
// bytes pass unchanged (file names are UTF-8).
std::string json_string(const std::string& text);
