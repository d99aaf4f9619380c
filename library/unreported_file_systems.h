#pragma once

// File systems whose folders raise no inotify events for what other computers write into them:
// network shares (CIFS/SMB, NFS, ...), cluster file systems and FUSE (sshfs, rclone, virtiofs).
// Whoever waits for changes in such a folder (the watcher, the viewer following a file) looks again
// on a timer instead of waiting for events.

#include <optional>
#include <string>
#include <string_view>

namespace lib {

// The name of a file system type (statfs's f_type) that does not report remote changes; nothing
// for one whose events are complete.
std::optional<std::string_view> unreported_file_system(long type);

// The same for the file system the folder lies on; nothing also when it cannot be asked.
std::optional<std::string_view> unreported_file_system_of(const std::string& folder);

// The same for a file system type as the mount table names it ("nfs4", "cifs", "fuse.sshfs"), for
// a look that must not ask a share that may not answer.
std::optional<std::string_view> unreported_mount_type(std::string_view type);

} // namespace lib
