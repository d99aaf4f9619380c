#pragma once

#include "library/durable_file.h"

#include <cstddef>
#include <string>

// One extracted file on its way into the output folder: a lib::DurableFile, so a damaged member
// never leaves a half-written file, and an entry already there (even a symbolic link) is replaced,
// never written through. Discarded unless committed.
class MemberFile {
public:
    // Throws std::runtime_error when the temporary file cannot be made.
    MemberFile(const std::string& folder, const std::string& name, unsigned mode)
        : file(folder + "/" + name, static_cast<mode_t>(mode)) {}

    // Both throw std::runtime_error naming the file.
    void write(const char* data, std::size_t size) { file.write(data, size); }
    void commit() { file.commit(); }

private:
    lib::DurableFile file;
};
