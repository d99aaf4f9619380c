#pragma once

// An input file read through positioned reads into a buffer of its own: a read is a memory copy
// from the buffer, which is refilled from the file as the position moves on, and seek, tell and skip
// are arithmetic on the position. The file is never mapped into memory, so a file that another
// program cuts short meanwhile gives a read error instead of a crash, and a long sequential read
// holds no more of the file than the buffer. Sizes and positions are 64-bit.

#include "library/io/binary_stream.h"
#include "library/io/os_file.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace lib::io {

class InputMappedFile final : public BinaryInputStream {
public:
    // The most bytes read from the file at a time.
    static constexpr std::int64_t k_buffer_size = 256 << 10;

    InputMappedFile() = default;
    InputMappedFile(const InputMappedFile&) = delete;
    InputMappedFile& operator=(const InputMappedFile&) = delete;
    ~InputMappedFile() override { close(); }

    // Opens path for reading (locked when lock is true; the errors of OSFile::open) and takes its
    // size. Throws std::runtime_error "InputMappedFile::open: (h_file_mapping == NULL)" for an empty
    // file, or one whose size cannot be had; the file then stays open until close.
    void open(const std::string& path, bool lock);
    // Releases the lock and closes the file.
    void close();

    // Throws std::runtime_error "InputMappedFile::read: eof" when the bytes are not all inside the
    // file as it was opened, or are no longer in it because it has been cut short since, and
    // "Невозможно прочитать файл!" when the system cannot read them; the position then stays
    // where it was.
    std::uint32_t read(void* destination, std::uint32_t count) override {
        if (offset >= buffer_start && offset + count <= buffer_end) {
            std::memcpy(destination, buffer.data() + (offset - buffer_start), count);
            offset += count;
            return count;
        }
        return read_through(destination, count);
    }
    std::uint32_t skip(std::uint32_t count) override {
        offset += count;
        return count;
    }
    bool eof() const override { return offset >= size; }

    // origin 0 from the start, 1 from the end, 2 from the current position; any other value does
    // nothing. The position is not checked here: a later read outside the file throws.
    void seek(std::int64_t distance, std::int32_t origin);
    std::int64_t tell() const { return offset; }

    // Moves the position on over the 0 bytes that follow it, but not beyond limit nor the end, and
    // returns it. A hole of a sparse file is passed over without reading it.
    std::int64_t skip_zeros(std::int64_t limit);

private:
    // read when the bytes are not all in the buffer.
    std::uint32_t read_through(void* destination, std::uint32_t count);
    // Buffers the file's bytes from offset from on, as many as the buffer holds and the file had
    // when opened; fewer when it has been cut short since.
    void fill(std::int64_t from);
    [[noreturn]] static void fail_read();

    OSFile file;
    std::vector<char> buffer;
    std::int64_t buffer_start = 0; // the file offsets of the buffered bytes: buffer_start up to
    std::int64_t buffer_end = 0;   // but not including buffer_end
    std::int64_t offset = 0;       // of the next byte to read; may lie outside the file
    std::int64_t size = 0;         // the file size when it was opened
};

} // namespace lib::io
