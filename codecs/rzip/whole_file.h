#pragma once

// Whole-file writes for the unpacked entries, straight through the file descriptor: an entry is in
// memory already, so no further buffering is wanted.

#include <span>
#include <string>

namespace rzip {

// Creates or truncates the file and writes the bytes. Throws rzip::Exception naming the file.
void write_whole_file(const std::string& path, std::span<const char> bytes);

} // namespace rzip
