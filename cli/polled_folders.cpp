#include "cli/polled_folders.h"

#include "library/unreported_file_systems.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mntent.h>
#include <optional>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

// Why the folder is looked through on a timer: its file system reports no remote changes, or it does
// not answer at all (a share whose file system process died is "not connected"), so that it is looked
// at again, told as failing, until it is back. Nothing for a folder whose events are complete, or
// that is not there.
std::optional<std::string> reason_to_poll(const std::string& folder) {
    struct statfs info {};
    if (statfs(folder.c_str(), &info) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return std::nullopt;
        return "файловая система не отвечает: " + std::string(std::strerror(error));
    }
    if (const auto file_system = lib::unreported_file_system(static_cast<long>(info.f_type)))
        return "файловая система " + std::string(*file_system) +
               " не сообщает об изменениях, сделанных на других компьютерах";
    return std::nullopt;
}

// The mount points of the mount table, those of shares only when so asked; getmntent_r undoes the
// octal escapes the table writes blanks, tabs, new lines and backslashes in.
std::vector<std::string> mount_points(const char* mount_table, bool shares_only) {
    std::vector<std::string> points;
    FILE* const table = setmntent(mount_table, "re");
    if (!table)
        return points;
    mntent entry{};
    std::array<char, 4096> buffer;
    while (getmntent_r(table, &entry, buffer.data(), static_cast<int>(buffer.size())))
        if (!shares_only || lib::unreported_mount_type(entry.mnt_type))
            points.emplace_back(entry.mnt_dir);
    endmntent(table);
    return points;
}

// Found through the folder's real path, as the mount table names them.
std::vector<std::string> points_below(const std::string& folder, const char* mount_table, bool shares_only) {
    char* real = realpath(folder.c_str(), nullptr);
    if (!real)
        return {};
    const std::string real_folder = std::string(real) + (std::string_view(real) == "/" ? "" : "/");
    std::free(real);
    std::vector<std::string> below;
    for (const auto& point : mount_points(mount_table, shares_only))
        if ((point + "/").starts_with(real_folder) && point + "/" != real_folder)
            below.push_back(folder + point.substr(real_folder.size()) + "/");
    return below;
}

} // namespace

bool lies_on_share(const std::string& folder, const char* mount_table) {
    const auto shares = mount_points(mount_table, true);
    const auto is_share = [&](const std::string& path) {
        return std::find(shares.begin(), shares.end(), path.empty() ? "/" : path) != shares.end();
    };
    std::string real; // the path followed so far, links resolved; empty: the root
    std::deque<std::string> rest;
    const auto take_names = [&](const std::string& path) {
        std::deque<std::string> names;
        for (std::size_t from = 0, to = 0; from <= path.size(); from = to + 1) {
            to = std::min(path.find('/', from), path.size());
            names.push_back(path.substr(from, to - from));
        }
        rest.insert(rest.begin(), names.begin(), names.end());
    };
    take_names(folder);
    for (int links = 0; !is_share(real);) {
        if (rest.empty())
            return false;
        const auto name = std::move(rest.front());
        rest.pop_front();
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            if (!real.empty())
                real.erase(real.rfind('/'));
            continue;
        }
        const auto next = real + "/" + name;
        struct stat info {};
        if (!is_share(next) && lstat(next.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            std::array<char, 4096> target{};
            const auto length = readlink(next.c_str(), target.data(), target.size() - 1);
            if (length <= 0 || ++links > 40)
                return false;
            if (target[0] == '/')
                real.clear();
            take_names(std::string(target.data(), static_cast<std::size_t>(length)));
            continue;
        }
        real = next;
    }
    return true;
}

std::vector<std::string> mount_points_below(const std::string& folder, const char* mount_table) {
    return points_below(folder, mount_table, false);
}

std::vector<std::string> share_mount_points_below(const std::string& folder, const char* mount_table) {
    return points_below(folder, mount_table, true);
}

std::vector<PolledFolder> folders_to_poll(const std::string& input_folder, bool poll_every_folder) {
    struct statfs ignored {};
    if (poll_every_folder && statfs(input_folder.c_str(), &ignored) == 0)
        return {{input_folder, "опрос всех папок задан переменной TALVEX2_FORCE_POLLING"}};
    if (auto reason = reason_to_poll(input_folder))
        return {{input_folder, std::move(*reason)}};
    std::vector<PolledFolder> polled;
    for (const auto& folder : mount_points_below(input_folder)) {
        const bool inside_polled = std::any_of(polled.begin(), polled.end(), [&](const auto& other) {
            return folder.starts_with(other.folder);
        });
        if (inside_polled)
            continue;
        if (auto reason = reason_to_poll(folder))
            polled.push_back({folder, std::move(*reason)});
    }
    return polled;
}
