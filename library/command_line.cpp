#include "library/command_line.h"

#include <cstdio>
#include <cstring>

namespace lib {

bool answer_help_or_version(int argc, char** argv, const char* name_and_version, const char* usage) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts(name_and_version);
            return true;
        }
    }
    return false;
}

} // namespace lib
