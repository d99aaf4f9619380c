#pragma once

#include <stdexcept>

namespace rzip {

// A package that cannot be unpacked: damaged, truncated, or not an rzip container at all.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An unpacked file could not be written (a full disk, a missing folder): the package may be sound.
class WriteFailed : public Exception {
public:
    using Exception::Exception;
};

} // namespace rzip
