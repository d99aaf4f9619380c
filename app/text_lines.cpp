/*
 * Reads the descriptor to its end in 4096-byte chunks, then splits the text at each LF and drops
 * one CR before it.
 */
#include "app/text_lines.h"

#include "library/io/file_descriptor.h"

std::optional<std::vector<std::string>> read_lines(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const auto read = lib::io::read_fully(fd, buffer, sizeof buffer);
        if (read.error != 0)
            return std::nullopt;
        text.append(buffer, read.done);
        // A chunk shorter than the buffer is taken as the end of the file.
        if (read.done < sizeof buffer)
            break;
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        auto line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        // A final LF adds no empty line because the loop stops at the text's end; "a\n" gives one
        // line, and empty text gives none.
        start = end + 1;
    }
    return lines;
}
