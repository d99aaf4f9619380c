#include "pipeline/state_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

std::string user_data_folder() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string folder = data_home && *data_home ? std::string(data_home) + "/Talvex2/"
                                                 : std::string(home ? home : "") + "/.local/share/Talvex2/";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

} // namespace

std::string program_folder() {
    std::error_code error;
    const auto executable = std::filesystem::canonical("/proc/self/exe", error);
    if (error)
        return "./";
    return executable.parent_path().string() + "/";
}

std::string private_folder() {
    const std::filesystem::path folder = program_folder();
    if (folder.parent_path().filename() != "bin")
        return {};
    const auto candidate = folder.parent_path().parent_path() / "lib" / "talvex2";
    std::error_code ignored;
    return std::filesystem::is_directory(candidate, ignored) ? candidate.string() + "/" : std::string();
}

std::string helper_program(const std::string& name) {
    const auto beside = program_folder() + name;
    const auto installed = private_folder();
    if (installed.empty() || access(beside.c_str(), X_OK) == 0)
        return beside;
    return installed + name;
}

std::string state_folder() {
    const auto folder = program_folder();
    if (private_folder().empty() && access(folder.c_str(), W_OK) == 0)
        return folder;
    return user_data_folder();
}
