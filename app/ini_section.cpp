#include "app/ini_section.h"

#include "library/encoding.h"
#include "library/strworks.h"
#include "pipeline/ini_file.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The section name of a "[name]" line; nothing for any other line.
std::optional<std::string> section_of(const std::string& line) {
    const auto text = trimmed(line);
    if (text.size() < 2 || text.front() != '[' || text.back() != ']')
        return std::nullopt;
    return trimmed(text.substr(1, text.size() - 2));
}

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
    return value ? lib::string_to_int(*value, fallback) : fallback;
}

void IniSection::set(const std::string& key, const std::string& value) {
    for (auto& [name, stored] : values)
        if (lib::cp1251_iequals(name, key)) {
            stored = value;
            return;
        }
    values.emplace_back(key, value);
}

void IniSection::set_int(const std::string& key, std::int64_t value) {
    set(key, std::to_string(value));
}

bool IniSection::write(const std::string& file_name, const std::string& section) const {
    std::vector<std::string> lines;
    {
        std::ifstream input(file_name, std::ios::binary);
        for (std::string line; std::getline(input, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
    }
    // Where the section starts and ends (the line after its last value) in the file.
    std::vector<bool> written(values.size(), false);
    std::size_t end_of_section = lines.size();
    bool inside = false;
    bool found = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = section_of(lines[i])) {
            if (inside) {
                end_of_section = i;
                inside = false;
            }
            if (!found && lib::cp1251_iequals(*name, section)) {
                inside = found = true;
                end_of_section = lines.size();
            }
            continue;
        }
        if (!inside)
            continue;
        if (const auto key = key_of(lines[i]))
            for (std::size_t v = 0; v < values.size(); ++v)
                if (lib::cp1251_iequals(*key, values[v].first)) {
                    lines[i] = values[v].first + "=" + values[v].second;
                    written[v] = true;
                }
    }
    std::vector<std::string> added;
    if (!found) {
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
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(end_of_section), added.begin(), added.end());

    const auto temporary = file_name + ".tmp" + std::to_string(getpid());
    {
        std::ofstream output(temporary, std::ios::binary | std::ios::trunc);
        for (const auto& line : lines)
            output << line << '\n';
        output.flush();
        if (!output) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), file_name.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
