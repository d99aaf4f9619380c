#pragma once

// The kinds of packages, told by the extension of their names, and what opens each. The one table
// the extraction job's scan and dispatch, the watcher's settling and the browser's packed-file list
// ask; the usage texts and manual pages name the same four kinds to the user.

#include <array>
#include <optional>
#include <string_view>

// What the job unpacks a package with.
enum class PackageOpener {
    rzip,        // the program's own reader of rzip containers
    rar,         // the archiver; older station files come out of it expanded
    seven_zip,   // the archiver; realtime files come out of their single-stream compressed form
    split_files, // the archiver (7-Zip); realtime files are assembled from their split column files
};

struct PackageKind {
    std::string_view extension; // lower case, with its dot
    std::string_view mask;      // the file finder's mask of the kind: "*" and the extension
    PackageOpener opener;
};

// In the order the job scans the input folder and the browser lists the packages.
inline constexpr std::array<PackageKind, 4> k_package_kinds = {{
    {".zreg", "*.zreg", PackageOpener::rzip},
    {".rar", "*.rar", PackageOpener::rar},
    {".7z_reg", "*.7z_reg", PackageOpener::seven_zip},
    {".compr_rt", "*.compr_rt", PackageOpener::split_files},
}};

// The kind of the package by the extension of its name (any letter case); nothing for other files.
std::optional<PackageKind> package_kind(std::string_view path);
