#pragma once

// The input folder and every sub-folder under it, watched with inotify: which packages were closed
// after writing or moved in, without ever scanning the folder again, except once when the kernel's
// event queue overflowed or the mounts changed. When the input folder disappears, the nearest folder
// above it that still exists is watched until the input folder is back; a share mounted on it or
// above it again (which raises no event in the folders) is found through the mount table. Hidden
// folders are left out, as the extraction job's scan leaves them out, and so are shares mounted
// below the input folder: they are looked through on the timer, on workers, as listing a share that
// stops answering here would hold up the watcher. For the same reason an input folder that lies on a
// share is not watched at all while it does; its packages are found by the looks on the timer.

#include "cli/polled_folders.h"
#include "library/io/file_descriptor.h"

#include <string>
#include <sys/inotify.h>
#include <sys/types.h>
#include <unordered_map>
#include <utility>
#include <vector>

class FolderWatch {
public:
    struct News {
        std::vector<std::string> packages; // full paths: closed after writing, moved in or found by a scan
        std::vector<std::string> messages; // for the user: the folder is gone or back, a watch failed
    };

    // folder: the input folder, with its trailing '/'; mount_table: where the mounts are listed.
    // Throws std::runtime_error naming the reason when inotify is not available.
    explicit FolderWatch(std::string folder, std::string mount_table = k_mount_table);
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Starts watching; the news holds every package already in the folder.
    News start();

    // The descriptor to wait on; readable when read has news.
    int descriptor() const { return events.get(); }

    // Takes the events that have arrived, without waiting.
    News read();

    // The descriptor of the mount table, to wait on for POLLPRI: something was mounted or unmounted;
    // -1 without /proc.
    int mounts_descriptor() const { return mounts.get(); }

    // After a change of the mount table: a share mounted again on the input folder or above it is
    // watched anew and looked through whole; shares mounted below it are watched too.
    News mounts_changed();

private:
    void watch_input_folder(News& news);
    void watch_tree(const std::string& folder, News& news);
    void forget_tree(const std::string& folder);
    void watch_ancestor(News& news);
    void lose_input_folder(News& news);
    void ancestor_changed(const inotify_event& event, News& news);
    void find_mounts_below();
    void forget_watches();

    std::string input_folder;
    std::string mount_table;
    bool input_on_share = false;
    lib::io::FileDescriptor events;
    std::unordered_map<int, std::string> folders; // watch → folder, with its trailing '/'
    lib::io::FileDescriptor mounts;               // /proc/self/mountinfo
    int input_watch = -1;                         // the input folder's watch while it exists
    std::pair<dev_t, ino_t> input_identity{};     // ... and the folder it watches
    std::vector<std::string> mounts_below;        // mount points below the input folder
    std::vector<std::string> shares_below;        // ... of shares, left out of the listings
    int ancestor_watch = -1;                      // the folder above it while it does not
    std::string ancestor_folder;                  // ... with its trailing '/'
};
