#include "app/handover_files.h"

#include "app/ini_section.h"

#include <cstdio>
#include <fstream>

bool write_handle_file(const std::string& file_name, std::int64_t handle) {
    IniSection section;
    section.set_int("Handle", handle);
    return section.write(file_name, "MainForm");
}

std::int64_t read_handle_file(const std::string& file_name) {
    try {
        const auto value = IniSection::read(file_name, "MainForm").get("Handle");
        return value ? std::stoll(*value) : 0;
    } catch (const std::exception&) { // a damaged file names no window
        return 0;
    }
}

bool write_handover_file(const std::string& file_name, const std::string& path) {
    std::ofstream output(file_name, std::ios::binary | std::ios::trunc);
    output << path << "\r\n";
    output.flush();
    return static_cast<bool>(output);
}

std::optional<std::string> take_handover_file(const std::string& file_name) {
    std::ifstream input(file_name, std::ios::binary);
    if (!input)
        return std::nullopt;
    std::string first;
    std::getline(input, first);
    if (!first.empty() && first.back() == '\r')
        first.pop_back();
    input.close();
    std::remove(file_name.c_str());
    return first;
}
