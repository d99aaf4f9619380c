#pragma once

// Failures of a package that lie in its own bytes: a damaged, truncated or foreign archive, a
// compressed form that does not decode. Unpacking it again cannot succeed until the package changes,
// unlike a full disk, a locked well, the archiver's time limit or a share that went away.

#include <exception>
#include <stdexcept>

// The archiver could not extract the package (it ended with an error or gave nothing).
class PackageDamaged : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether an error of the unpacking step says that the package itself is damaged.
bool is_package_damage(const std::exception& error);
