#pragma once

// An input file read through positioned reads into a buffer of its own: a read is a memory copy
// from the buffer, which is refilled from the file as the position moves on, and seek, tell and skip
// are arithmetic on the position. The file is never mapped into memory, so a file that another
// program cuts short meanwhile gives a read error instead of a crash, and a long sequential read
// holds no more of the file than the buffer. Sizes and positions are 64-bit.
//
// A long reading (a whole well file for an export or the viewer) holds the file's shared lock only in
// slices, so that a merge waiting for it never waits long: only while it fills its buffer (256 KiB)
// from the file, never while the bytes are taken apart. The file may have been written between two
// slices; it is still the one being read when the name leads to the same file (a replacement makes a
// new one), it is not shorter than what was read, and the last bytes read are still there (an
// insertion rewrites the file from its place on). Otherwise the read throws FileChangedWhileRead and
// the reader starts anew; else reading goes on, to the file's new end (an append in place keeps
// everything before its place).

#include "library/io/binary_stream.h"
#include "library/io/os_file.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace lib::io {

// The file read in slices was written, in a way that makes what was read of it no longer its
// beginning, between two slices. what() names the file.
class FileChangedWhileRead : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
    // The same, locked in slices (see above). Reads may then throw FileChangedWhileRead, and the
    // lock's errors of OSFile::open when the lock cannot be had again.
    void open_in_slices(const std::string& path);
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
    // The file's size when opened, or when its lock was last taken again.
    std::int64_t length() const { return size; }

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
    // The file's bytes from offset from on, through the lock's slices.
    std::size_t read_at(void* bytes, std::size_t count, std::int64_t from);
    // Before reading in a slice: the file still the one read so far, its size as it is now.
    void check_unchanged();
    [[noreturn]] static void fail_read();

    OSFile file;
    std::vector<char> buffer;
    std::int64_t buffer_start = 0; // the file offsets of the buffered bytes: buffer_start up to
    std::int64_t buffer_end = 0;   // but not including buffer_end
    std::int64_t offset = 0;       // of the next byte to read; may lie outside the file
    std::int64_t size = 0;         // the file size when it was opened

    // Reading in slices.
    bool sliced = false;
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::vector<char> last_read; // the last bytes read from the file, ending at read_end
    std::int64_t read_end = 0;   // the furthest offset read from the file
};

} // namespace lib::io
