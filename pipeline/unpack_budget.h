#pragma once

// The room one package has in the work folder while it is unpacked: the bytes its files may add up
// to, and the free space that must stay on the folder's disk. Whoever writes into the work folder
// asks before (with the bytes about to come) and after writing.

#include <cstdint>
#include <string>

class UnpackBudget {
public:
    // folder ends with '/'.
    UnpackBudget(std::string folder, std::uint64_t limit, std::uint64_t free_space_margin);

    // Throws std::runtime_error saying which bound is passed when the files of the folder and coming
    // more bytes would add up to more than the limit, or leave less than the margin free on its disk.
    void check(std::uint64_t coming = 0) const;

    std::uint64_t limit() const { return byte_limit; }
    std::uint64_t free_space_margin() const { return margin; }

private:
    std::string folder;
    std::uint64_t byte_limit;
    std::uint64_t margin;
};
