#pragma once

// File systems whose folders raise no inotify events for what other computers write into them:
// network shares (CIFS/SMB, NFS, ...), cluster file systems and FUSE (sshfs, rclone, virtiofs). The
// watcher looks through such folders again on a timer instead of waiting for events.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The name of a file system type (statfs's f_type) that does not report remote changes; nothing
// for one whose events are complete.
std::optional<std::string_view> unreported_file_system(long type);

struct PolledFolder {
    std::string folder; // with its trailing '/'
    std::string reason; // for the user: why it is polled
};

// The mount points below the folder (with its trailing '/'), named under it, each with its trailing
// '/', in the order of the mount table.
std::vector<std::string> mount_points_below(const std::string& folder);

// The folders under the input folder (itself included; with its trailing '/') whose changes must be
// looked for by rescans: the input folder when its file system does not report changes (or when
// every folder is to be polled), else each mount point below it on such a file system. Nothing when
// the input folder is not there.
std::vector<PolledFolder> folders_to_poll(const std::string& input_folder, bool poll_every_folder);
