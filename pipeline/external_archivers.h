#pragma once

// The packages the program does not open itself: 7-Zip (".7z_reg", ".compr_rt") and RAR (".rar")
// archives, extracted by the archiver "7za" beside the executable and then converted into the data
// files the extraction job expects.

#include "pipeline/package_limits.h"

#include <string>
#include <vector>

// "7za" in the program folder: the archiver the packages below are extracted with.
std::string archiver_path();

// ".7z_reg": extracts the package into the work folder (ending with '/') and decodes every
// "*.compr1" file into the realtime file named without that extension. Throws std::runtime_error
// "Файл 7za.exe не найден" when the archiver cannot be run; and, naming the package, when the
// archiver cannot be awaited, runs past the time limit (and is ended), ends with an error (its own
// error text is in the message), or the archive yields nothing. The archiver is told the limits, and
// what the package unpacks to is checked against them after every file the job writes; passing them
// throws std::runtime_error saying so. Gives what the archiver said of the members it skipped or
// renamed, one line each, for the report.
std::vector<std::string> unpack_7z_reg(const std::string& package, const std::string& work_folder,
                                       const std::string& archiver = archiver_path(),
                                       const PackageLimits& limits = {});

// ".compr_rt": extracts the package into the work folder (ending with '/') and assembles every group
// of split column files ("x.realtim.time", ...) into its realtime file, deleting the pieces. Throws
// and gives as unpack_7z_reg does.
std::vector<std::string> unpack_compr_rt(const std::string& package, const std::string& work_folder,
                                         const std::string& archiver = archiver_path(),
                                         const PackageLimits& limits = {});

// ".rar": older data files (".tim", ".dep", ".ldp") stored in a byte-plane layout.
class RegRARDecompr {
public:
    explicit RegRARDecompr(const std::string& package, const std::string& archiver = archiver_path());

    // Extracts the package into the work folder (ending with '/') and rewrites each older data file
    // as plain 145-byte records. Throws and gives as unpack_7z_reg does.
    std::vector<std::string> extract(const std::string& work_folder, const PackageLimits& limits = {});

    // Rewrites one older data file, interleaved or packed, as plain 145-byte records; a file in
    // neither layout, or empty, stays as it is. Throws what reading and writing the file throw.
    void convert_old_file(const std::string& path);

private:
    std::string package;
    std::string archiver;
};
