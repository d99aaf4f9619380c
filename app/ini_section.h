#pragma once

// One section of an INI file read into memory, and written back into the file with the rest of the
// file kept as it was: the settings file holds both the folder settings and the window layout, and
// the handle file of the single-instance hand-over is an INI file too.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class IniSection {
public:
    // The section's values in file order (names in any letter case); empty when the file or the
    // section is missing. Throws std::runtime_error naming the file for a line too long to read whole.
    static IniSection read(const std::string& file_name, const std::string& section);

    std::optional<std::string> get(const std::string& key) const;
    std::int32_t get_int(const std::string& key, std::int32_t fallback) const;
    void set(const std::string& key, const std::string& value);
    void set_int(const std::string& key, std::int64_t value);

    // Puts the values into the section of the file: keys it holds are replaced in place, new ones
    // are added at the end of the section, a missing section at the end of the file; other lines
    // stay. The file is replaced whole and durably. False when it cannot be written, and when it
    // exists but cannot be read: it is then left as it is, other sections and all.
    bool write(const std::string& file_name, const std::string& section) const;

private:
    std::vector<std::pair<std::string, std::string>> values;
};
