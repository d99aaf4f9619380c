/*
 * Reads the held-package list beside a work folder once, keeps the paths whose files are still
 * there, and deletes the list. A list that cannot be opened is reported as empty and not touched;
 * one with a foreign heading names no package but is still removed.
 */
#include "pipeline/held_packages.h"

#include "library/durable_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

namespace {

// The first line; then one record a package: its state, its well folder and its path, each ended
// by a 0 byte (a path may hold any other byte).
constexpr std::string_view k_heading = "talvex2 held packages 1\n";
constexpr int k_fields_per_package = 3;

// symlink_status, so a link counts as present even when its target is gone; an error counts as
// absent.
bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

} // namespace

LeftOverHeldPackages take_left_over_held_packages(const std::string& work_folder) {
    const auto file = work_folder + ".held";
    lib::remove_stale_temporaries(file);
    LeftOverHeldPackages left_over;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return left_over;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.starts_with(k_heading)) {
        int field = 0;
        // Every third 0-ended field is a path (fields 2, 5, 8); bytes after the last 0 byte are
        // dropped.
        for (auto at = k_heading.size(); at < bytes.size(); ++field) {
            const auto end = bytes.find('\0', at);
            if (end == std::string::npos)
                break;
            const auto text = bytes.substr(at, end - at);
            if (field % k_fields_per_package == k_fields_per_package - 1 && exists(text))
                left_over.packages.push_back(text);
            at = end + 1;
        }
    }
    if (unlink(file.c_str()) != 0 && errno != ENOENT)
        left_over.failure = "Невозможно удалить файл " + file + ": " + std::strerror(errno);
    return left_over;
}
