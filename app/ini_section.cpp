/*
 * Reads one section of an INI file into an ordered list of name and value pairs, and writes it
 * back by editing the file's lines in memory. read keeps only the values that read_ini_file
 * reports for the named section, and get and set match names with lib::cp1251_iequals, so a key
 * keeps the spelling it was first stored with. write reads the whole file with read_lines,
 * rewrites matching keys in place inside the first section of that name, and adds the rest after
 * that section's last non-blank line or as a new section at the end. It then replaces the file
 * through lib::DurableFile, reaching commit only when no write has thrown.
 */
#include "app/ini_section.h"

#include "app/text_lines.h"
#include "library/durable_file.h"
#include "library/encoding.h"
#include "library/io/file_descriptor.h"
#include "library/strworks.h"
#include "pipeline/ini_file.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

// Strips spaces, tabs and CR at both ends, for example " a\r" becomes "a"; a line of only those
// characters gives an empty string.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    // The length is the last kept index minus the first plus one.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The section name of a "[name]" line; nothing for any other line.
std::optional<std::string> section_of(const std::string& line) {
    const auto text = trimmed(line);
    // "[]" passes the check and gives an empty name.
    if (text.size() < 2 || text.front() != '[' || text.back() != ']')
        return std::nullopt;
    return trimmed(text.substr(1, text.size() - 2));
}

// Blank lines, lines starting with ';' or '#' and lines without '=' give no key; the key is the
// trimmed text before the first '=', so "Handle = 5" gives "Handle".
std::optional<std::string> key_of(const std::string& line) {
    const auto equals = line.find('=');
    const auto text = trimmed(line);
    if (equals == std::string::npos || text.empty() || text.front() == ';' || text.front() == '#')
        return std::nullopt;
    return trimmed(line.substr(0, equals));
}

} // namespace

IniSection IniSection::read(const std::string& file_name, const std::string& section) {
    IniSection result;
    read_ini_file(file_name, [&](const char* name_of_section, const char* name, const char* value) {
        if (!lib::cp1251_iequals(name_of_section, section))
            return false;
        // Through set, a key repeated in the section keeps its first place and its last value.
        result.set(name, value);
        return true;
    });
    return result;
}

std::optional<std::string> IniSection::get(const std::string& key) const {
    for (const auto& [name, value] : values)
        if (lib::cp1251_iequals(name, key))
            return value;
    return std::nullopt;
}

std::int32_t IniSection::get_int(const std::string& key, std::int32_t fallback) const {
    const auto value = get(key);
    // A missing key gives fallback without any parsing.
    return value ? lib::string_to_int(*value, fallback) : fallback;
}

void IniSection::set(const std::string& key, const std::string& value) {
    for (auto& [name, stored] : values)
        if (lib::cp1251_iequals(name, key)) {
            stored = value;
            return;
        }
    // New keys go to the end, so values keep the order they were first set in.
    values.emplace_back(key, value);
}

void IniSection::set_int(const std::string& key, std::int64_t value) {
    set(key, std::to_string(value));
}

bool IniSection::write(const std::string& file_name, const std::string& section) const {
    // A file that cannot be read whole is never replaced by a part of it.
    std::vector<std::string> lines;
    // A missing file (ENOENT) starts an empty list of lines; any other open failure leaves the
    // file untouched.
    if (const lib::io::FileDescriptor input(::open(file_name.c_str(), O_RDONLY | O_CLOEXEC));
        input.is_open()) {
        auto read = read_lines(input.get());
        if (!read)
            return false;
        lines = std::move(*read);
    } else if (errno != ENOENT) {
        return false;
    }
    // Where the section starts and ends (the line after its last value) in the file.
    std::vector<bool> written(values.size(), false);
    std::size_t end_of_section = lines.size();
    bool inside = false;
    bool found = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Only the first section with the matching name is edited; a later section with the same
        // name is passed over because found is already set.
        if (const auto name = section_of(lines[i])) {
            if (inside) {
                end_of_section = i;
                inside = false;
            }
            if (!found && lib::cp1251_iequals(*name, section)) {
                inside = found = true;
                // The section runs to the end of the file until another section line closes it.
                end_of_section = lines.size();
            }
            continue;
        }
        if (!inside)
            continue;
        if (const auto key = key_of(lines[i]))
            for (std::size_t v = 0; v < values.size(); ++v)
                if (lib::cp1251_iequals(*key, values[v].first)) {
                    // A rewritten line loses its original spacing and takes the stored key
                    // spelling; a key listed twice in the section is rewritten at both places.
                    lines[i] = values[v].first + "=" + values[v].second;
                    written[v] = true;
                }
    }
    std::vector<std::string> added;
    if (!found) {
        // A blank line separates the new section from the file's last non-blank line.
        if (!lines.empty() && !trimmed(lines.back()).empty())
            added.emplace_back();
        added.push_back("[" + section + "]");
        end_of_section = lines.size();
    }
    for (std::size_t v = 0; v < values.size(); ++v)
        if (!written[v])
            added.push_back(values[v].first + "=" + values[v].second);
    // Values go after the section's last non-blank line, so a blank line before the next section stays.
    while (found && end_of_section > 0 && trimmed(lines[end_of_section - 1]).empty())
        --end_of_section;
    // For the lines "[A]", "x=1", "", "[B]" and a new key y in A: end_of_section is 3, the loop
    // moves it back to 2, and the lines become "[A]", "x=1", "y=2", "", "[B]".
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(end_of_section), added.begin(), added.end());

    try {
        lib::DurableFile file(file_name);
        for (const auto& line : lines) {
            file.write(line.data(), line.size());
            // Every line is written with a trailing LF, whatever line ends the file had before.
            file.write("\n", 1);
        }
        file.commit();
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}
