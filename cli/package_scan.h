#pragma once

// The rescan of folders whose changes raise no events: lists the packages under a folder with their
// size and modification time, and tells which are new or changed since its last look. Contents are
// never read, and files that are no packages are not even looked at, so that a rescan of a share of
// thousands of packages costs a directory listing and one stat per package.

#include "cli/settling_packages.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class PackageScan {
public:
    // Looks through the folder (ending with '/') and every folder under it, hidden ones and
    // symbolic links left out as the extraction job's scan leaves them out. Returns the packages new
    // or changed since the last look, and forgets those no longer there. A folder that cannot be
    // opened yields nothing and keeps what was known of it, so that a share that is away for a
    // moment does not make all its packages new again.
    std::vector<std::string> changed(const std::string& folder);

    // The error that kept the folder from being opened at the last look ("not connected" from a
    // share whose file system process died); 0 when it was opened.
    int error() const { return last_error; }

    // Folders (each with its trailing '/') that later looks do not go into: those looked through
    // on their own.
    void leave_out(std::vector<std::string> folders) { left_out = std::move(folders); }

    // Forgets a package, so that the next look reports it when it is there.
    void forget(const std::string& path);

private:
    struct Known {
        PackageState state;
        std::uint64_t look = 0; // the look that last found it
    };

    void look_through(int folder_descriptor, const std::string& folder, std::vector<std::string>& found);
    // Looks through the sub-folder name of folder (open as at) unless it is left out.
    void look_into(int at, const std::string& folder, const char* name, std::vector<std::string>& found);

    std::unordered_map<std::string, Known> known;
    std::uint64_t looks = 0;
    std::string path; // the package being looked at
    int last_error = 0;
    std::vector<std::string> left_out;
};
