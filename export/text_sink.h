#pragma once

// The output of an export: a file replaced through lib::DurableFile only when the export is whole
// (a symbolic link is followed to the file it names, which is replaced, the link staying), or written
// directly: standard output ("-"), a character device such as /dev/null, or a named pipe whose reader
// takes the export as it comes. Written through one large buffer.

#include "library/durable_file.h"
#include "library/io/file_descriptor.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class TextSink {
public:
    // "-" is standard output. Throws std::runtime_error naming the output when it cannot be made or
    // opened.
    explicit TextSink(const std::string& output);
    // A sink not closed (an export that failed) leaves the output as it was.
    ~TextSink();
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;

    void put(std::string_view text) {
        if (used + text.size() > k_size)
            flush();
        if (text.size() > k_size / 2) { // a block of rows goes out as it is, not copied
            flush();
            write(text);
            return;
        }
        std::memcpy(buffer.get() + used, text.data(), text.size());
        used += text.size();
    }
    void put(char c) { put(std::string_view(&c, 1)); }

    // Writes what is buffered and puts the output in place; throws std::runtime_error naming it on
    // failure, the old output then left as it was.
    void close();

private:
    static constexpr std::size_t k_size = 1 << 20;
    void flush();
    void write(std::string_view text);

    std::string name;
    std::optional<lib::DurableFile> file;  // nothing: written directly to direct
    lib::io::FileDescriptor direct_output; // a device or a pipe; not open: standard output
    std::unique_ptr<char[]> buffer;
    std::size_t used = 0;
};
