#pragma once

// The packages named on talvex2's command line.

#include <string>
#include <vector>

// The packages among the arguments (the program's name first), as the registry keeps them:
// absolute, whatever folder the program was started from; an empty argument is passed over. Read by
// QCommandLineParser: an argument beginning with '-' is an option, and "--" ends the options, so
// that a package whose name begins with '-' follows it. Throws std::invalid_argument naming an
// option talvex2 does not know (--help and --version are answered before Qt starts).
std::vector<std::string> package_arguments(const std::vector<std::string>& arguments);
