#include "pipeline/work_folder.h"

#include "library/paths.h"

#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace {

constexpr const char* k_marker = ".talvex2-work";

} // namespace

bool claim_work_folder(const std::string& work_folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    const auto marker = work_folder + "/" + k_marker;
    const auto marked = [&] { return fs::is_directory(fs::symlink_status(marker, error)); };
    fs::create_directory(work_folder, error);
    if (!fs::is_directory(work_folder, error))
        return false;
    if (marked())
        return true;
    const bool empty = fs::is_empty(work_folder, error);
    if (error)
        return false;
    // Another run that claims the folder at the same time makes the marker before anything else,
    // so a folder it has filled meanwhile has the marker by now.
    if (!empty && !marked())
        throw WorkFolderRefused("Папка " + work_folder +
                                " не может быть рабочей: в ней есть файлы, которые положила не программа "
                                "распаковки, а распаковка удаляет всё содержимое рабочей папки");
    fs::create_directory(marker, error);
    return fs::is_directory(marker, error);
}

namespace {

// The folder with its links resolved as far as it exists, ending with '/'.
std::string resolved_folder(const std::string& folder) {
    std::error_code error;
    auto path = std::filesystem::weakly_canonical(std::filesystem::absolute(folder), error).string();
    if (error)
        path = std::filesystem::absolute(folder).lexically_normal().string();
    return lib::with_slash_appended(path);
}

// The folder at path, or one of the folders above it, is the folder at ancestor (the same device and
// inode, whatever the paths say). False when ancestor does not exist.
bool has_ancestor(const std::string& path, const std::string& ancestor) {
    struct stat wanted {};
    if (stat(ancestor.c_str(), &wanted) != 0)
        return false;
    for (std::filesystem::path folder(path);; folder = folder.parent_path()) {
        struct stat info {};
        if (stat(folder.c_str(), &info) == 0 && info.st_dev == wanted.st_dev && info.st_ino == wanted.st_ino)
            return true;
        if (folder == folder.parent_path())
            return false;
    }
}

} // namespace

std::optional<std::string> work_folder_overlap(const std::string& work_folder, const std::string& from_path,
                                               const std::string& to_path) {
    const auto work = resolved_folder(work_folder);
    const std::pair<const char*, const std::string*> folders[] = {{"папкой с пакетами", &from_path},
                                                                  {"папкой данных", &to_path}};
    for (const auto& [what, folder] : folders) {
        if (folder->empty())
            continue;
        const auto other = resolved_folder(*folder);
        // A bind mount shows one folder under two paths: only the folders themselves tell.
        if (work.starts_with(other) || other.starts_with(work) || has_ancestor(work, other) ||
            has_ancestor(other, work))
            return "Рабочая папка " + work_folder + " не может совпадать с " + what + " " + *folder +
                   ", лежать в ней или содержать её: распаковка удаляет всё содержимое рабочей папки";
    }
    return std::nullopt;
}
