/*
 * Rescans a folder tree for package files whose size or modification time differ from what the
 * previous look saw. changed opens the top folder, raises the look counter and walks it through
 * look_through, which lists each folder and passes sub-folders to look_into, which skips left-out
 * folders and recurses. Only package-named entries cost a stat, and each is compared with the
 * known map and stamped with the current look. After the walk, known entries under the folder that
 * this look did not stamp are erased. The known map, the counter and the reused path buffer
 * persist across calls, so calls on one object must not overlap.
 */
#include "cli/package_scan.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// O_NOFOLLOW makes a symbolic link to a sub-folder fail to open, so it is skipped; changed clears
// it for the top folder, so a top folder given as a link is still followed.
constexpr int k_folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;

} // namespace

std::vector<std::string> PackageScan::changed(const std::string& folder) {
    std::vector<std::string> found;
    const int descriptor = ::open(folder.c_str(), k_folder_flags & ~O_NOFOLLOW);
    // Set before the early return, so error() describes this look; on failure looks is not raised
    // and known is untouched, so nothing under the folder is forgotten.
    last_error = descriptor < 0 ? errno : 0;
    if (descriptor < 0)
        return found;
    // Every package met in this walk is stamped with the new count, and the sweep below relies on
    // that stamp.
    ++looks;
    look_through(descriptor, folder, found);
    for (auto entry = known.begin(); entry != known.end();) {
        // The prefix test keeps packages of other folders scanned by the same object. Example:
        // looks becomes 5, and an entry stamped 4 under folder was not met, so it is erased; this
        // also drops packages of a sub-folder that failed to open this time.
        if (entry->second.look != looks && entry->first.starts_with(folder))
            entry = known.erase(entry);
        else
            ++entry;
    }
    return found;
}

void PackageScan::forget(const std::string& path) {
    known.erase(path);
}

void PackageScan::look_into(int at, const std::string& folder, const char* name,
                            std::vector<std::string>& found) {
    // The trailing '/' matches the form left_out entries are given in and becomes the prefix of
    // package paths below.
    auto sub_folder = folder + name + "/";
    if (std::find(left_out.begin(), left_out.end(), sub_folder) != left_out.end())
        return;
    const int descriptor = openat(at, name, k_folder_flags);
    if (descriptor >= 0)
        look_through(descriptor, std::move(sub_folder), found);
}

// Takes over the folder's descriptor. Folders are opened by their listing's d_type where the file
// system gives it, so that only packages (and entries of unknown type) cost a stat.
void PackageScan::look_through(int folder_descriptor, const std::string& folder,
                               std::vector<std::string>& found) {
    // On success the listing owns the descriptor and closedir closes it; on failure it is closed
    // here.
    DIR* listing = fdopendir(folder_descriptor);
    if (!listing) {
        ::close(folder_descriptor);
        return;
    }
    const int at = dirfd(listing);
    while (const dirent* entry = readdir(listing)) {
        const char* name = entry->d_name;
        // Also skips the . and .. entries.
        if (name[0] == '.')
            continue;
        const bool package = is_package_name(name);
        // An entry of unknown type without a package name is tried as a folder; openat with
        // O_DIRECTORY simply fails when it is a file.
        if (entry->d_type == DT_DIR || (entry->d_type == DT_UNKNOWN && !package)) {
            look_into(at, folder, name, found);
            continue;
        }
        // Typed symbolic links and other non-regular entries are skipped without a stat.
        if (!package || (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN))
            continue;
        struct stat info {};
        if (fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) { // a folder with a package's name, on a listing without types
            look_into(at, folder, name, found);
            continue;
        }
        if (!S_ISREG(info.st_mode))
            continue;
        // Nanoseconds, so two writes within the same second still give different states.
        const PackageState state{info.st_size, info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec};
        path.assign(folder).append(name); // looked up without making a string per package
        const auto known_package = known.find(path);
        if (known_package == known.end()) {
            known.emplace(path, Known{state, looks});
            found.push_back(path);
            continue;
        }
        // An unchanged package is not reported but still gets the new stamp, so the sweep keeps
        // it.
        if (known_package->second.state != state)
            found.push_back(path);
        known_package->second = {state, looks};
    }
    closedir(listing);
}
