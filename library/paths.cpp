/*
 * Trailing-slash edits on path text, each working on its own copy, and folder tests through stat,
 * which follows links, and lstat, which does not.
 */
#include "library/paths.h"

#include <sys/stat.h>

namespace lib {

std::string without_trailing_slash(std::string path) {
    // The size check keeps a lone "/": "//" gives "/" and "/a//" gives "/a".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string exclude_trailing_backslash(std::string_view text) {
    if (text.size() >= 3 && text.back() == '/')
        text.remove_suffix(1);
    return std::string(text);
}

std::string with_trailing_slash(std::string folder) {
    if (folder.size() >= 2 && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string with_slash_appended(std::string path) {
    if (!path.ends_with('/'))
        path += '/';
    return path;
}

bool is_folder(const std::string& path) {
    // A failed stat, as for a missing path, counts as not a folder.
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_folder_not_link(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace lib
