#include "cli/folder_watch.h"

#include "cli/polled_folders.h"
#include "cli/settling_packages.h"
#include "library/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// IN_CREATE: new folders, and files made as hard links, which raise no other event.
constexpr std::uint32_t k_folder_events = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE |
                                          IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
constexpr std::uint32_t k_ancestor_events =
    IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Running out of watches is the likely failure on a large tree; the message names the limit.
std::string cannot_watch(const std::string& folder, int error) {
    return "не удалось следить за папкой " + folder + ": " + std::strerror(error) +
           (error == ENOSPC ? " (предел fs.inotify.max_user_watches)" : "");
}

std::optional<std::pair<dev_t, ino_t>> folder_identity(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return std::pair{info.st_dev, info.st_ino};
}

// A file created with a second name: a hard link to a file written elsewhere, complete already. A
// file being written has one name until it is closed.
bool is_hard_link(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink > 1;
}

} // namespace

FolderWatch::FolderWatch(std::string folder, std::string mount_table)
    : input_folder(std::move(folder)), mount_table(std::move(mount_table)) {
    events = lib::io::FileDescriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!events.is_open())
        throw std::runtime_error(std::string("не удалось начать слежение за папками (inotify): ") +
                                 std::strerror(errno));
    // Without /proc a remounted share is found only when the folder above it raises an event.
    mounts = lib::io::FileDescriptor(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
}

FolderWatch::News FolderWatch::start() {
    News news;
    input_on_share = lies_on_share(input_folder, mount_table.c_str());
    if (input_on_share)
        return news;
    watch_input_folder(news);
    if (input_watch == -1)
        news.messages.push_back("папки с пакетами " + input_folder + " нет; жду, когда она появится");
    return news;
}

// The input folder itself may be a symbolic link; its sub-folders are taken only as real folders.
// While it cannot be watched, the folder above it is.
void FolderWatch::watch_input_folder(News& news) {
    for (;;) {
        input_watch = inotify_add_watch(events.get(), input_folder.c_str(), k_folder_events);
        if (input_watch != -1) {
            input_identity = folder_identity(input_folder).value_or(std::pair<dev_t, ino_t>{});
            find_mounts_below();
            if (ancestor_watch != -1)
                inotify_rm_watch(events.get(), ancestor_watch);
            ancestor_watch = -1;
            folders[input_watch] = input_folder;
            watch_tree(input_folder, news);
            return;
        }
        const int error = errno;
        const bool missing = error == ENOENT || error == ENOTDIR;
        if (!missing)
            news.messages.push_back(cannot_watch(input_folder, error));
        watch_ancestor(news);
        // It may have appeared between the first look and the watch above it.
        if (!missing || !lib::is_folder(input_folder))
            return;
    }
}

// Watches the nearest existing folder above the input folder for the next folder on the way to it.
void FolderWatch::watch_ancestor(News& news) {
    if (ancestor_watch != -1)
        inotify_rm_watch(events.get(), ancestor_watch);
    auto ancestor = std::filesystem::path(lib::without_trailing_slash(input_folder)).parent_path();
    while (!lib::is_folder(ancestor.string()) && ancestor.has_relative_path())
        ancestor = ancestor.parent_path();
    ancestor_folder = lib::with_slash_appended(ancestor.string());
    ancestor_watch = inotify_add_watch(events.get(), ancestor_folder.c_str(), k_ancestor_events);
    if (ancestor_watch == -1)
        news.messages.push_back(cannot_watch(ancestor_folder, errno));
}

// The watch is placed before the folder is listed, so that nothing written meanwhile is missed;
// what both see is noticed twice, which does no harm.
void FolderWatch::watch_tree(const std::string& folder, News& news) {
    if (folder != input_folder) {
        const int watch = inotify_add_watch(events.get(), folder.c_str(), k_folder_events | IN_DONT_FOLLOW);
        if (watch == -1) {
            const int error = errno;
            if (error != ENOENT && error != ENOTDIR)
                news.messages.push_back(cannot_watch(folder, error));
            return;
        }
        folders[watch] = folder;
    }
    DIR* listing = opendir(folder.c_str());
    if (!listing)
        return;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.starts_with('.'))
            continue;
        const auto path = folder + name;
        if (std::find(shares_below.begin(), shares_below.end(), path + "/") != shares_below.end())
            continue;
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            watch_tree(path + "/", news);
        else if (S_ISREG(info.st_mode) && is_package_name(name))
            news.packages.push_back(path);
    }
    closedir(listing);
}

// A folder moved away keeps its watches under its old name: they are dropped, and taken again
// under the new name if it was moved within the input folder.
void FolderWatch::forget_tree(const std::string& folder) {
    for (auto entry = folders.begin(); entry != folders.end();) {
        if (entry->second.starts_with(folder)) {
            inotify_rm_watch(events.get(), entry->first);
            entry = folders.erase(entry);
        } else {
            ++entry;
        }
    }
}

void FolderWatch::forget_watches() {
    for (const auto& [watch, folder] : folders)
        inotify_rm_watch(events.get(), watch);
    folders.clear();
    input_watch = -1;
}

void FolderWatch::lose_input_folder(News& news) {
    forget_watches();
    news.messages.push_back("папка с пакетами " + input_folder + " пропала; жду, когда она появится снова");
    watch_input_folder(news);
}

void FolderWatch::ancestor_changed(const inotify_event& event, News& news) {
    const bool on_the_way =
        event.len && lib::with_slash_appended(input_folder).starts_with(ancestor_folder + event.name + "/");
    if (!on_the_way && !(event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)))
        return;
    watch_input_folder(news);
    if (input_watch != -1)
        news.messages.push_back("папка с пакетами " + input_folder + " появилась; слежу за ней");
}

void FolderWatch::find_mounts_below() {
    mounts_below = mount_points_below(input_folder, mount_table.c_str());
    shares_below = share_mount_points_below(input_folder, mount_table.c_str());
}

// A share mounted on the input folder or above it leaves it to the looks on the timer; once it is
// off the share, the folder is watched anew and listed whole.
FolderWatch::News FolderWatch::mounts_changed() {
    News news;
    const bool was_on_share = std::exchange(input_on_share, lies_on_share(input_folder, mount_table.c_str()));
    if (input_on_share) {
        forget_watches();
        if (ancestor_watch != -1)
            inotify_rm_watch(events.get(), ancestor_watch);
        ancestor_watch = -1;
        return news;
    }
    // A folder just off a share is watched anew, as another folder under the same name is.
    if (!was_on_share) {
        const auto identity = folder_identity(input_folder);
        const auto mounted_before = mounts_below;
        find_mounts_below();
        const bool same_mounts_below = mounted_before == mounts_below;
        if (input_watch != -1 && identity == input_identity) {
            // Mounts elsewhere (a container started, a USB disk) leave the input folder as it was.
            if (!same_mounts_below)
                watch_tree(input_folder, news);
            return news;
        }
        if (input_watch == -1 && !identity)
            return news; // still away; the folder above it is watched
        if (!identity) { // away, without an event for it
            lose_input_folder(news);
            return news;
        }
    }
    // Another folder under the same name: something mounted on the input folder or above it, or a
    // share there unmounted.
    forget_watches();
    watch_input_folder(news);
    if (input_watch != -1)
        news.messages.push_back(
            "папка с пакетами " + input_folder +
            " сменилась (подключена или отключена сетевая папка); просмотрена целиком, слежу за ней");
    return news;
}

FolderWatch::News FolderWatch::read() {
    News news;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const auto length = ::read(events.get(), buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (const char* at = buffer; at < buffer + length;) {
            const auto& event = *reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event.len;
            if (event.mask & IN_Q_OVERFLOW) {
                news.messages.push_back("слишком много событий сразу; папка с пакетами просмотрена целиком");
                if (input_watch != -1)
                    watch_tree(input_folder, news);
                continue;
            }
            if (event.wd == ancestor_watch) {
                ancestor_changed(event, news);
                continue;
            }
            const auto folder = folders.find(event.wd);
            if (folder == folders.end())
                continue;
            if (event.wd == input_watch &&
                (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT))) {
                lose_input_folder(news);
                continue;
            }
            if (event.mask & IN_IGNORED) {
                folders.erase(folder);
                continue;
            }
            const std::string name = event.len ? event.name : "";
            if (name.empty() || name.starts_with('.'))
                continue;
            const auto path = folder->second + name;
            if (event.mask & IN_ISDIR) {
                if (event.mask & IN_MOVED_FROM)
                    forget_tree(path + "/");
                else if (event.mask & (IN_CREATE | IN_MOVED_TO))
                    watch_tree(path + "/", news);
            } else if (is_package_name(name) && ((event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) ||
                                                 ((event.mask & IN_CREATE) && is_hard_link(path)))) {
                news.packages.push_back(path);
            }
        }
    }
    return news;
}
