#pragma once

// The folders under the input folder that the watcher looks through again on a timer, because their
// file system raises no events for what other computers write (library/unreported_file_systems.h).

#include <string>
#include <vector>

struct PolledFolder {
    std::string folder; // with its trailing '/'
    std::string reason; // for the user: why it is polled
};

// The kernel's mount table of this process.
inline constexpr const char* k_mount_table = "/proc/self/mounts";

// The mount points below the folder (with its trailing '/'), named under it, each with its trailing
// '/', in the order of the mount table.
std::vector<std::string> mount_points_below(const std::string& folder,
                                            const char* mount_table = k_mount_table);

// Those of them on a file system that the mount table names as one that does not report remote
// changes (a share), found without asking the shares themselves.
std::vector<std::string> share_mount_points_below(const std::string& folder,
                                                  const char* mount_table = k_mount_table);

// Whether the folder (an absolute path) lies on such a share: its path is followed from the root,
// symbolic links on the way resolved, up to the first share mount point on it, which is not looked
// at itself.
bool lies_on_share(const std::string& folder, const char* mount_table = k_mount_table);

// The folders under the input folder (itself included; with its trailing '/') whose changes must be
// looked for by rescans: the input folder when its file system does not report changes (or when
// every folder is to be polled), else each mount point below it on such a file system. A folder whose
// file system does not answer (statfs fails, as on a share whose file system process died) is polled
// too, its reason saying so. Nothing when the input folder is not there.
std::vector<PolledFolder> folders_to_poll(const std::string& input_folder, bool poll_every_folder);
