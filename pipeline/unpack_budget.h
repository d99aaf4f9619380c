#pragma once

// The room one package has in the work folder while it is unpacked: the bytes its files may add up
// to, and the free space that must stay on the folder's disk. Whoever writes into the work folder
// counts the bytes with it; the folder itself is measured after a program wrote there, and now and
// then in between, so that a count that went wrong cannot hide what lies there.

#include "pipeline/package_limits.h"

#include <cstdint>
#include <string>

class UnpackBudget {
public:
    // folder ends with '/'; what it holds already counts.
    UnpackBudget(std::string folder, std::uint64_t limit, std::uint64_t free_space_margin);

    // Counts bytes written (or about to be) into the folder. Throws std::runtime_error saying which
    // bound is passed when the folder would hold more than the limit, or its disk keep less free
    // space than the margin; the message names file, the file the bytes are for, when given.
    void spend(std::uint64_t bytes, const std::string& file = {});
    // Measures the folder again (after a program wrote there), then checks as spend does.
    void measure();

    std::uint64_t limit() const { return byte_limit; }
    std::uint64_t free_space_margin() const { return margin; }

private:
    void check(std::uint64_t coming, const std::string& file = {}) const;

    std::string folder;
    std::uint64_t byte_limit;
    std::uint64_t margin;
    std::uint64_t held = 0; // the bytes in the folder when it was last measured, plus those counted since
    std::uint64_t since_measure = 0; // the bytes counted since the folder was last measured
};

// The budget of the package as the limits give it for the package's size.
UnpackBudget package_budget(const std::string& package, const std::string& work_folder,
                            const PackageLimits& limits);

// The size of a regular file; 0 when there is none.
std::uint64_t regular_file_size(const std::string& path);
