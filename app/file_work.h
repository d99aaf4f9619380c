#pragma once

// The long file operations of the main window, run off the user-interface thread: copying files
// and folders into a folder, moving them to the trash, deleting them for good. Each reports its
// progress, stops soon after the user asks it to, and keeps a line for every item it could not
// handle. Symbolic links are copied and removed as links; what they point to is never touched. Each
// holds the lock of every well folder it reads or removes (a merge of another run waits meanwhile),
// so a copy never catches a well file half appended.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

struct FileWork {
    // The item being handled and the percentage done; called on the operation's thread.
    std::function<void(const std::string& item, int percent)> progress = [](const std::string&, int) {};
    // Set by the user-interface thread to stop the operation.
    std::atomic<bool> cancelled{false};
    // What went wrong, one line per item, naming it.
    std::vector<std::string> problems;
};

// Copies each source (a file, a folder with everything below it, or a symbolic link) into the
// destination folder (ending with '/') under its own name, creating folders as needed and replacing
// files of the same name. Each file is written under a temporary name and renamed into place once
// whole, so a cancelled or failed copy leaves no half-written file; what was copied stays. A folder
// is not copied into itself, nor an item onto itself. A symbolic link where a folder would go is a
// conflict: it is never followed, and nothing is copied below it.
void copy_into(const std::vector<std::string>& sources, const std::string& destination, FileWork& work);

// Hands each path to move_to_trash (which answers whether the trash took it) and returns the paths
// the trash did not take, in their order. Paths not reached because of a cancel are not returned.
std::vector<std::string> move_each_to_trash(const std::vector<std::string>& paths, FileWork& work,
                                            const std::function<bool(const std::string&)>& move_to_trash);

// Deletes each path for good: a folder with everything below it, a symbolic link as the link itself.
void delete_for_good(const std::vector<std::string>& paths, FileWork& work);
