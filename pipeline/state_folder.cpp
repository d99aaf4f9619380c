#include "pipeline/state_folder.h"

#include "library/file_copy.h"
#include "library/paths.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const char* const k_registry_file = "TemporaryFileData.bin";
const char* const k_work_folder = "temp.dir.tmp";

// The value of an environment variable when it is an absolute path, without a trailing '/'; empty
// otherwise.
std::string absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/')
        return {};
    return lib::without_trailing_slash(value);
}

// The per-user base folder that variable names, else HOME's default one.
std::string base_folder(const char* variable, const char* below_home, const char* what) {
    if (auto named = absolute_variable(variable); !named.empty())
        return named;
    const auto home = absolute_variable("HOME");
    if (home.empty())
        throw NoHomeFolder(std::string("не задана переменная окружения HOME (или ") + variable +
                           "): негде хранить " + what);
    return home + below_home;
}

// Creates the folder and its missing parents readable by the user alone, as the per-user base
// folders should be. A failure shows later, when a file is made there, with that file's name.
void make_private_folder(const fs::path& folder) {
    fs::path path;
    for (const auto& part : folder) {
        path /= part;
        if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return;
    }
}

std::string per_user_folder(const char* variable, const char* below_home, const char* what) {
    const auto folder = base_folder(variable, below_home, what) + "/talvex2/";
    make_private_folder(folder);
    return folder;
}

// Moves the file, also to another file system (copied whole under a temporary name first, so that
// a move cut short leaves no half-written file under the new name); false when it stays where it was.
bool move_file(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (!error)
        return true;
    if (error != std::errc::cross_device_link || !lib::copy_file(from.string(), to.string()))
        return false;
    return fs::remove(from, error);
}

} // namespace

std::string program_folder() {
    std::error_code error;
    const auto executable = fs::canonical("/proc/self/exe", error);
    if (error)
        return "./";
    return executable.parent_path().string() + "/";
}

std::string private_folder() {
    const fs::path folder = program_folder();
    if (folder.parent_path().filename() != "bin")
        return {};
    const auto candidate = folder.parent_path().parent_path() / "lib" / "talvex2";
    return lib::is_folder(candidate.string()) ? candidate.string() + "/" : std::string();
}

std::string helper_program(const std::string& name) {
    const auto beside = program_folder() + name;
    const auto installed = private_folder();
    if (installed.empty() || access(beside.c_str(), X_OK) == 0)
        return beside;
    return installed + name;
}

StateFolders state_folders() {
    const auto folder = program_folder();
    if (private_folder().empty() && access(folder.c_str(), W_OK) == 0)
        return StateFolders(folder);
    return {per_user_folder("XDG_CONFIG_HOME", "/.config", "настройки"),
            per_user_folder("XDG_STATE_HOME", "/.local/state", "реестр обработанных пакетов"),
            per_user_folder("XDG_CACHE_HOME", "/.cache", "рабочую папку")};
}

std::string state_folder() {
    return state_folders().state;
}

std::vector<std::string> move_earlier_state(const StateFolders& folders) {
    if (folders.state == program_folder())
        return {};
    auto data_home = absolute_variable("XDG_DATA_HOME");
    if (data_home.empty() && !absolute_variable("HOME").empty())
        data_home = absolute_variable("HOME") + "/.local/share";
    const fs::path old_folder = data_home + "/Talvex2";
    std::error_code error;
    if (data_home.empty() || !fs::is_directory(old_folder, error))
        return {};

    const std::string wells_index = std::string(k_work_folder) + ".wells";
    const std::pair<std::string, std::string> kept[] = {{k_settings_file_name, folders.config},
                                                        {k_registry_file, folders.state},
                                                        {wells_index, folders.cache}};
    std::vector<std::string> lines;
    for (const auto& [name, folder] : kept) {
        const auto from = old_folder / name;
        const auto to = fs::path(folder) / name;
        if (!fs::exists(from, error))
            continue;
        if (fs::exists(to, error))
            lines.push_back("файл " + from.string() + " оставлен на месте: " + to.string() + " уже есть");
        else if (move_file(from, to))
            lines.push_back("файл " + from.string() + " перенесён в " + to.string());
        else
            lines.push_back("не удалось перенести файл " + from.string() + " в " + to.string());
    }
    for (const auto* leftover : {"temp.dir.tmp.lock", "temp.dir.tmp.watch", ".handle", ".files"})
        fs::remove(old_folder / leftover, error);
    // Each only when empty: a run that broke off left files in the work folder beside its marker.
    fs::remove(old_folder / k_work_folder / ".talvex2-work", error);
    fs::remove(old_folder / k_work_folder, error);
    fs::remove(old_folder, error);
    return lines;
}
