#include "pipeline/held_packages.h"

#include "library/durable_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace {

// The first line; a file of another version is an empty one. Then one record for each package:
// "failed" or "waiting", the well folder and the package path, each ended by a 0 byte (a path may
// hold any other byte).
constexpr std::string_view k_heading = "talvex2 held packages 1\n";

bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

} // namespace

HeldPackages::HeldPackages(std::string file) : file(std::move(file)) {
    std::ifstream in(this->file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!bytes.starts_with(k_heading))
        return;
    std::vector<std::string> fields;
    for (auto at = k_heading.size(); at < bytes.size();) {
        const auto end = bytes.find('\0', at);
        if (end == std::string::npos)
            break;
        fields.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    for (std::size_t i = 0; i + 2 < fields.size(); i += 3) {
        if (exists(fields[i + 2]))
            packages[fields[i + 2]] = {fields[i] == "failed", fields[i + 1]};
        else
            changed = true;
    }
}

std::optional<std::string> HeldPackages::blocker(const std::string& package,
                                                 const std::string& well_folder) const {
    for (const auto& [held, state] : packages)
        if (state.failed && held != package && (state.well_folder.empty() || state.well_folder == well_folder))
            return held;
    return std::nullopt;
}

void HeldPackages::failed(const std::string& package, const std::string& well_folder) {
    hold(package, {true, well_folder});
}

void HeldPackages::waiting(const std::string& package, const std::string& well_folder) {
    hold(package, {false, well_folder});
}

void HeldPackages::hold(const std::string& package, Held held) {
    packages[package] = std::move(held);
    changed = true;
}

void HeldPackages::entered(const std::string& package) {
    changed = packages.erase(package) > 0 || changed;
}

std::vector<std::string> HeldPackages::waiting_packages() const {
    std::vector<std::string> waiting;
    for (const auto& [package, state] : packages)
        if (!state.failed)
            waiting.push_back(package);
    return waiting;
}

std::optional<std::string> HeldPackages::save() {
    if (!changed)
        return std::nullopt;
    changed = false;
    if (packages.empty()) {
        if (unlink(file.c_str()) != 0 && errno != ENOENT)
            return "Невозможно удалить файл " + file + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string bytes(k_heading);
    for (const auto& [package, state] : packages) {
        for (const auto& field : {std::string(state.failed ? "failed" : "waiting"), state.well_folder, package})
            bytes.append(field).push_back('\0');
    }
    try {
        lib::DurableFile out(file);
        out.write(bytes.data(), bytes.size());
        out.commit();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return std::nullopt;
}
