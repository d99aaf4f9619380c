/*
 * Serves reads from a private buffer filled by positioned reads of an OSFile, with the position
 * kept only in offset. read_through handles misses by copying what the buffer holds and then
 * reading the rest directly or through fill. In sliced mode each file access goes through read_at,
 * which holds the shared lock only for that read and checks the file with check_unchanged.
 */
#include "library/io/input_mapped_file.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace lib::io {

namespace {

// The last bytes read that must still be there when the lock is taken again: more than a record
// sector, so that records moved by an insertion show.
constexpr std::int64_t k_last_read_bytes = 4096;

// A slice: the lock taken (waiting for a merge to end) until the end of the scope.
struct Slice {
    // LockWait{} has no limit and no stop request, so a slice waits as long as a merge holds the
    // lock.
    explicit Slice(OSFile& file) : file(file) { file.lock(LockWait{}); }
    Slice(const Slice&) = delete;
    Slice& operator=(const Slice&) = delete;
    ~Slice() { file.unlock(); }

    OSFile& file;
};

} // namespace

void InputMappedFile::open(const std::string& path, bool lock) {
    close();
    file.open(path, OpenMode::read, lock);
    const std::int64_t length = file.size();
    if (length <= 0) {
        throw std::runtime_error("InputMappedFile::open: (h_file_mapping == NULL)");
    }
    size = length;
    // A file smaller than k_buffer_size gets a buffer of exactly its size: a 1000-byte file gets
    // 1000 bytes, not 256 KiB.
    buffer.resize(static_cast<std::size_t>(std::min(size, k_buffer_size)));
}

void InputMappedFile::open_in_slices(const std::string& path) {
    open(path, true);
    struct stat status {};
    if (fstat(file.handle(), &status) != 0) {
        throw std::runtime_error("InputMappedFile::open: (h_file_mapping == NULL)");
    }
    sliced = true;
    this->path = path;
    // Device and inode identify the opened file, so check_unchanged can tell when the name now
    // leads to a replacement.
    device = status.st_dev;
    inode = status.st_ino;
    file.unlock(); // until the first slice
}

void InputMappedFile::close() {
    sliced = false;
    read_end = 0;
    last_read.clear();
    std::vector<char>().swap(buffer);
    buffer_start = buffer_end = 0;
    offset = 0;
    size = 0;
    file.close();
}

void InputMappedFile::seek(std::int64_t distance, std::int32_t origin) {
    switch (origin) {
    case 0:
        offset = distance;
        break;
    case 1:
        offset = size + distance;
        break;
    case 2:
        offset += distance;
        break;
    default:
        break;
    }
}

std::uint32_t InputMappedFile::read_through(void* destination, std::uint32_t count) {
    // A read past the known end first takes a slice to refresh size, so it succeeds when the file
    // has grown since.
    if (sliced && offset + count > size) {
        const Slice slice(file);
        check_unchanged(); // the file may have grown since the last slice
    }
    if (offset < 0 || offset + count > size) {
        fail_read();
    }
    auto* target = static_cast<char*>(destination);
    std::int64_t from = offset;
    std::int64_t left = count;
    // Example: with bytes 0 to 262144 buffered, offset 262000 and count 500, 144 bytes come from
    // the buffer and 356 are left for a refill at 262144.
    if (from >= buffer_start && from < buffer_end) {
        const std::int64_t part = buffer_end - from;
        std::memcpy(target, buffer.data() + (from - buffer_start), static_cast<std::size_t>(part));
        target += part;
        from += part;
        left -= part;
    }
    // What would fill the buffer anyway goes straight to the destination.
    if (left >= static_cast<std::int64_t>(buffer.size())) {
        if (read_at(target, static_cast<std::size_t>(left), from) < static_cast<std::size_t>(left)) {
            fail_read();
        }
    } else if (left > 0) {
        fill(from);
        // fill gets fewer bytes than asked when the file was cut short; fewer than left means the
        // bytes are gone.
        if (buffer_end - from < left) {
            fail_read();
        }
        std::memcpy(target, buffer.data(), static_cast<std::size_t>(left));
    }
    // The position moves only after every copy succeeded, so a throw leaves it where it was.
    offset += count;
    return count;
}

void InputMappedFile::fill(std::int64_t from) {
    const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(buffer.size(), size - from));
    buffer_start = buffer_end = from; // nothing buffered should the read throw
    buffer_end = from + static_cast<std::int64_t>(read_at(buffer.data(), wanted, from));
}

std::size_t InputMappedFile::read_at(void* bytes, std::size_t count, std::int64_t from) {
    if (!sliced) {
        return file.read_at(bytes, count, from);
    }
    const Slice slice(file);
    check_unchanged();
    const auto wanted =
        std::min<std::int64_t>(static_cast<std::int64_t>(count), std::max<std::int64_t>(size - from, 0));
    const auto done = file.read_at(bytes, static_cast<std::size_t>(wanted), from);
    const auto end = from + static_cast<std::int64_t>(done);
    // Only a read that reaches the furthest point so far replaces last_read, so rereading an
    // earlier part never moves that checkpoint back.
    if (end >= read_end && done > 0) {
        const auto kept = std::min<std::int64_t>(static_cast<std::int64_t>(done), k_last_read_bytes);
        const auto* last = static_cast<const char*>(bytes) + done;
        last_read.assign(last - kept, last);
        read_end = end;
    }
    return done;
}

void InputMappedFile::check_unchanged() {
    struct stat named {};
    struct stat opened {};
    bool same = ::stat(path.c_str(), &named) == 0 && fstat(file.handle(), &opened) == 0 &&
                named.st_dev == device && named.st_ino == inode && opened.st_size >= read_end;
    if (same && !last_read.empty()) {
        std::vector<char> now(last_read.size());
        const auto from = read_end - static_cast<std::int64_t>(last_read.size());
        // The saved tail is read again at the same offsets and compared byte for byte; an
        // insertion before read_end shifts those bytes and fails here.
        same = file.read_at(now.data(), now.size(), from) == now.size() && now == last_read;
    }
    if (!same) {
        throw FileChangedWhileRead("Файл " + path + " изменился во время чтения");
    }
    // Taking the current size lets reading go on to a grown file's new end.
    size = opened.st_size;
}

std::int64_t InputMappedFile::skip_zeros(std::int64_t limit) {
    limit = std::min(limit, size);
    while (offset >= 0 && offset < limit) {
        if (offset < buffer_start || offset >= buffer_end) {
            // The system knows where the data after a hole starts; none after this one: it runs to
            // the end.
            const off_t data = lseek(file.handle(), offset, SEEK_DATA);
            // data equal to offset means the position is already in data, and any other error is
            // passed over; both fall through to a buffered scan.
            if (data > offset || (data == -1 && errno == ENXIO)) {
                offset = data == -1 ? limit : std::min<std::int64_t>(data, limit);
                continue;
            }
            fill(offset);
            if (buffer_end == offset) {
                break; // cut short since it was opened: the next read reports it
            }
        }
        const char* first = buffer.data() + (offset - buffer_start);
        const char* last = buffer.data() + (std::min(buffer_end, limit) - buffer_start);
        const char* found = std::find_if(first, last, [](char byte) { return byte != 0; });
        // offset moves past the zeros found; when the buffer ends before limit with only zeros,
        // the loop refills from the new offset.
        offset += found - first;
        if (found != last) {
            break;
        }
    }
    return offset;
}

void InputMappedFile::fail_read() {
    throw std::runtime_error("InputMappedFile::read: eof");
}

} // namespace lib::io
