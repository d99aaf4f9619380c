// A stand-in for 7-Zip's command-line 7za, as much of it as the unpacker uses:
//     7za e "<archive>" "-o<folder>" -r
// extracts every regular file of a 7-Zip or RAR archive, without its stored folders, into the
// folder. Exit code 0: everything extracted; 2: something could not be; 7: a wrong command line;
// 8: the limits stopped it. The unpacker passes the limits in the environment: the bytes the archive
// may unpack to in TALVEX2_UNPACK_LIMIT, the bytes that must stay free on the folder's disk in
// TALVEX2_FREE_SPACE_MARGIN (a real 7-Zip in its place ignores them).

#include "library/program_start.h"
#include "tools/7za/flat_extraction.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

namespace {

constexpr int k_error = 2;
constexpr int k_usage = 7;
constexpr int k_over_limit = 8;

int usage() {
    std::cerr << "usage: 7za e <archive> [-o<folder>] [-r] [-y]\n";
    return k_usage;
}

// The number in the environment variable, or fallback when it is unset or not a number.
std::uint64_t number_from_environment(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    std::uint64_t number = 0;
    if (text == nullptr)
        return fallback;
    const auto end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, number);
    return error == std::errc() && stop == end && stop != text ? number : fallback;
}

} // namespace

int main(int argc, char** argv) {
    lib::open_standard_descriptors();
    lib::use_user_locale();

    if (argc < 3 || std::string_view(argv[1]) != "e")
        return usage();
    std::string archive;
    std::string folder = ".";
    for (int i = 2; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with("-o") && argument.size() > 2)
            folder = argument.substr(2);
        else if (argument == "-r" || argument == "-y")
            continue; // a single archive name needs no search, and files are always replaced
        else if (!argument.starts_with('-') && archive.empty())
            archive = argument;
        else
            return usage();
    }
    if (archive.empty())
        return usage();
    ExtractionLimits limits;
    limits.bytes = number_from_environment("TALVEX2_UNPACK_LIMIT", limits.bytes);
    limits.free_space_margin = number_from_environment("TALVEX2_FREE_SPACE_MARGIN", limits.free_space_margin);
    switch (extract_flat(archive, folder, std::cerr, limits)) {
    case Extracted::whole:
        return 0;
    case Extracted::over_limit:
        return k_over_limit;
    default:
        return k_error;
    }
}
