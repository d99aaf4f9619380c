#include "library/io/input_mapped_file.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <unistd.h>

namespace lib::io {

void InputMappedFile::open(const std::string& path, bool lock) {
    close();
    file.open(path, OpenMode::read, lock);
    const std::int64_t length = file.size();
    if (length <= 0) {
        throw std::runtime_error("InputMappedFile::open: (h_file_mapping == NULL)");
    }
    size = length;
    buffer.resize(static_cast<std::size_t>(std::min(size, k_buffer_size)));
}

void InputMappedFile::close() {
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
    if (offset < 0 || offset + count > size) {
        fail_read();
    }
    auto* target = static_cast<char*>(destination);
    std::int64_t from = offset;
    std::int64_t left = count;
    if (from >= buffer_start && from < buffer_end) {
        const std::int64_t part = buffer_end - from;
        std::memcpy(target, buffer.data() + (from - buffer_start), static_cast<std::size_t>(part));
        target += part;
        from += part;
        left -= part;
    }
    // What would fill the buffer anyway goes straight to the destination.
    if (left >= static_cast<std::int64_t>(buffer.size())) {
        if (file.read_at(target, static_cast<std::size_t>(left), from) < static_cast<std::size_t>(left)) {
            fail_read();
        }
    } else if (left > 0) {
        fill(from);
        if (buffer_end - from < left) {
            fail_read();
        }
        std::memcpy(target, buffer.data(), static_cast<std::size_t>(left));
    }
    offset += count;
    return count;
}

void InputMappedFile::fill(std::int64_t from) {
    const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(buffer.size(), size - from));
    buffer_start = buffer_end = from; // nothing buffered should the read throw
    buffer_end = from + static_cast<std::int64_t>(file.read_at(buffer.data(), wanted, from));
}

std::int64_t InputMappedFile::skip_zeros(std::int64_t limit) {
    limit = std::min(limit, size);
    while (offset >= 0 && offset < limit) {
        if (offset < buffer_start || offset >= buffer_end) {
            // The system knows where the data after a hole starts; none after this one: it runs to
            // the end.
            const off_t data = lseek(file.handle(), offset, SEEK_DATA);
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
