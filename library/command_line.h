#pragma once

// The two questions every program answers the same way, before it starts anything else (so the
// desktop programs answer them without a display).

namespace lib {

// Prints usage for "--help" or "-h", or name_and_version for "--version", to standard output, for
// the first of them before a "--" (after which every argument is a name). True when it answered one
// of them: the program then ends with exit code 0.
bool answer_help_or_version(int argc, char** argv, const char* name_and_version, const char* usage);

} // namespace lib
