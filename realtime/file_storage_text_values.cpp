#include "realtime/file_storage_text_values.h"

#include "library/encoding.h"

namespace {

// The name of a line: the part before its first "="; a line without "=" has none.
std::string_view name_of(std::string_view line) {
    const auto equals = line.find('=');
    return equals == std::string_view::npos ? std::string_view() : line.substr(0, equals);
}

} // namespace

std::size_t FileStorageTextValues::find(std::string_view name) const {
    // A name holding "=" is no line's name: a line's name ends at its first "=".
    if (name.find('=') != std::string_view::npos) {
        return std::string::npos;
    }
    const auto found = first_of_name.find(lib::cp1251_lower(name));
    return found == first_of_name.end() ? std::string::npos : found->second;
}

void FileStorageTextValues::index_line(std::size_t position) {
    const std::string_view line = lines[position];
    if (line.find('=') != std::string_view::npos) {
        first_of_name.try_emplace(lib::cp1251_lower(name_of(line)), position);
    }
}

void FileStorageTextValues::rebuild_index() {
    first_of_name.clear();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        index_line(i);
    }
}

void FileStorageTextValues::set(std::string_view name, std::string_view value) {
    const auto position = find(name);
    if (value.empty()) {
        if (position != std::string::npos) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(position));
            rebuild_index(); // the lines after it have moved, and a later line of the name may be first now
        }
        return;
    }
    std::string text = std::string(name) + "=" + std::string(value);
    if (position != std::string::npos) {
        lines[position] = std::move(text); // the name differs at most in letter case: the index holds
    } else {
        lines.push_back(std::move(text));
        index_line(lines.size() - 1);
    }
}

std::string FileStorageTextValues::value(std::string_view name) const {
    const auto position = find(name);
    if (position == std::string::npos) {
        return {};
    }
    const auto& line = lines[position];
    return line.substr(line.find('=') + 1);
}

std::string FileStorageTextValues::name(std::int32_t index) const {
    if (index < 0 || index >= count()) {
        return {};
    }
    return std::string(name_of(lines[index]));
}

std::string FileStorageTextValues::text() const {
    std::string result;
    for (const auto& line : lines) {
        result += line;
        result += "\r\n";
    }
    return result;
}

void FileStorageTextValues::set_text(std::string_view text) {
    lines.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    rebuild_index();
}

void FileStorageTextValues::clear() {
    lines.clear();
    first_of_name.clear();
}
