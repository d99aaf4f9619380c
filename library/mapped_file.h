#pragma once

// A whole file read through a memory mapping: a read position, 32-bit integer and 0-terminated
// string items. Nothing here throws: a file that cannot be opened or mapped gives an object that is
// not good, whose reads leave their targets unchanged. Nothing is ever written through a mapping:
// files are written with lib::DurableFile.

#include "library/io/file_descriptor.h"

#include <cstdint>
#include <string>

namespace lib {

// Owns the file, its mapping and the view.
class mapped_file_base {
public:
    mapped_file_base() = default;
    mapped_file_base(const mapped_file_base&) = delete;
    mapped_file_base& operator=(const mapped_file_base&) = delete;
    virtual ~mapped_file_base() { close(); }

    // False when a view is already mapped or the file cannot be opened or mapped (an empty file
    // cannot).
    bool open(const char* path);
    void close();

    const std::uint8_t* data() const { return view; }
    // The number of bytes the file is taken to hold: the limit for reading.
    std::uint32_t size() const { return mapped_size; }

private:
    io::FileDescriptor file;
    std::uint8_t* view = nullptr;
    std::uint32_t mapped_size = 0;
};

class mapped_file : public mapped_file_base {
public:
    // The base open; the read position at the start.
    bool open(const std::string& path);

    // The view exists and the read position has not reached the end.
    bool good() const { return data() != nullptr && !at_end; }

    // Each read does nothing, leaving the target as it was, when the object is not good or the item
    // is not complete before the end; reaching the end makes the object no longer good.
    void read(std::int32_t& value);
    void read(std::string& value);

    std::uint32_t read_offset() const { return read_at; }

private:
    std::uint32_t read_at = 0;
    bool at_end = false;
};

} // namespace lib
