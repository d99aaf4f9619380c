#include "app/file_work.h"

#include "app/file_commands.h"
#include "library/durable_file.h"
#include "library/file_copy.h"
#include "library/paths.h"
#include "pipeline/well_lock.h"

#include <algorithm>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

// A file that grew since it was listed does not take the share past 100.
int percent_of(std::uintmax_t done, std::uintmax_t total) {
    return done >= total ? 100 : static_cast<int>(done * 100 / total);
}

// One entry of a copy, in the order it is made: a folder before what it holds.
struct CopyItem {
    fs::path source;
    fs::path target;
    fs::file_type type;
    std::uintmax_t size = 0;
};

std::string problem(const fs::path& path, const std::string& what) {
    return "\"" + path.string() + "\": " + what;
}

// Lists the source and, for a folder, everything below it; links are listed, not followed.
void list_copy(const fs::path& source, const fs::path& target, std::vector<CopyItem>& items,
               std::uintmax_t& total, FileWork& work) {
    std::error_code error;
    const auto status = fs::symlink_status(source, error);
    if (error) {
        work.problems.push_back(problem(source, "не удалось прочитать: " + error.message()));
        return;
    }
    const auto type = status.type();
    if (type != fs::file_type::regular && type != fs::file_type::directory &&
        type != fs::file_type::symlink) {
        work.problems.push_back(problem(source, "не файл и не папка, пропущен"));
        return;
    }
    const auto size = type == fs::file_type::regular ? fs::file_size(source, error) : 0;
    items.push_back(CopyItem{source, target, type, error ? 0 : size});
    total += items.back().size;
    if (type != fs::file_type::directory)
        return;
    fs::directory_iterator entries(source, error);
    // A listing that fails midway (a share that answers EIO) is a problem of this folder; the rest
    // of the copy goes on.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error))
        list_copy(entries->path(), target / entries->path().filename(), items, total, work);
    if (error)
        work.problems.push_back(problem(source, "не удалось прочитать папку: " + error.message()));
}

// Copies the file's bytes, permissions and last-write time, counting them into done. False when
// cancelled; a failure throws naming the file.
bool copy_counted(const CopyItem& item, FileWork& work, std::uintmax_t& done, std::uintmax_t total) {
    const auto before = done;
    return lib::copy_regular_file(item.source, item.target, [&](std::uintmax_t copied) {
        done = before + copied;
        work.progress(item.source.filename().string(), percent_of(done, total));
        return !work.cancelled;
    });
}

// The path with its folders resolved; what does not exist yet is kept as written.
fs::path resolved(const fs::path& path) {
    std::error_code ignored;
    return fs::weakly_canonical(fs::absolute(path, ignored), ignored);
}

// True when the folder is the path or one of the folders above it.
bool holds(const fs::path& folder, const fs::path& path) {
    const auto outer = resolved(folder);
    for (auto inner = resolved(path); !inner.empty(); inner = inner.parent_path()) {
        if (inner == outer)
            return true;
        if (inner == inner.parent_path())
            break;
    }
    return false;
}

// Locks the folder and every folder below it (links are not followed), so that no merge is writing
// into any well among them. Throws std::runtime_error naming the folder when one cannot be listed
// or locked.
std::vector<WellLock> lock_folders(const fs::path& path) {
    std::vector<WellLock> locks;
    if (!lib::is_folder_not_link(path))
        return locks;
    locks.emplace_back(path.string());
    std::error_code error;
    fs::recursive_directory_iterator entries(path, error);
    for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error)) {
        std::error_code ignored;
        if (!entries->is_symlink(ignored) && entries->is_directory(ignored))
            locks.emplace_back(entries->path().string());
    }
    if (error)
        throw std::runtime_error(problem(path, "не удалось прочитать папку: " + error.message()));
    return locks;
}

} // namespace

void copy_into(const std::vector<std::string>& sources, const std::string& destination, FileWork& work) {
    std::vector<CopyItem> items;
    std::uintmax_t total = 0;
    const fs::path into = lib::without_trailing_slash(destination);
    for (const auto& source_text : sources) {
        const fs::path source = lib::without_trailing_slash(source_text);
        const auto target = into / source.filename();
        if (resolved(source.parent_path()) == resolved(into))
            continue; // already where it would go
        if (lib::is_folder_not_link(source) && holds(source, into)) {
            work.problems.push_back(problem(source, "папку нельзя скопировать внутрь неё самой"));
            continue;
        }
        list_copy(source, target, items, total, work);
    }
    std::uintmax_t done = 0;
    std::vector<fs::path> refused; // folders whose target is a link: nothing goes below them
    std::optional<WellLock> lock;  // of the folder whose files are being copied
    fs::path locked;
    for (const auto& item : items) {
        if (work.cancelled)
            return;
        const auto below = [&](const fs::path& folder) {
            const auto prefix = folder.string() + "/";
            return item.target.string().compare(0, prefix.size(), prefix) == 0;
        };
        if (std::any_of(refused.begin(), refused.end(), below))
            continue;
        work.progress(item.source.filename().string(), percent_of(done, total));
        try {
            switch (item.type) {
            case fs::file_type::directory:
                if (fs::is_symlink(fs::symlink_status(item.target))) {
                    work.problems.push_back(
                        problem(item.target, "на этом месте символьная ссылка, папка не скопирована"));
                    refused.push_back(item.target);
                } else if (!fs::is_directory(fs::symlink_status(item.target))) {
                    fs::create_directory(item.target);
                }
                break;
            case fs::file_type::symlink:
                lib::replace_with_link(item.target.string(), fs::read_symlink(item.source).string());
                break;
            default:
                // A well's file is read whole while no merge is appending to it.
                if (item.source.parent_path() != locked) {
                    lock.reset();
                    lock.emplace(item.source.parent_path().string());
                    locked = item.source.parent_path();
                }
                if (!copy_counted(item, work, done, total))
                    return;
                break;
            }
        } catch (const fs::filesystem_error& error) {
            work.problems.push_back(problem(item.target, error.code().message()));
        } catch (const std::runtime_error& error) {
            work.problems.push_back(error.what());
        }
    }
}

std::vector<std::string> move_each_to_trash(const std::vector<std::string>& paths, FileWork& work,
                                            const std::function<bool(const std::string&)>& move_to_trash) {
    std::vector<std::string> refused;
    for (std::size_t i = 0; i < paths.size() && !work.cancelled; ++i) {
        work.progress(paths[i], static_cast<int>(i * 100 / paths.size()));
        try {
            const auto locks = lock_folders(paths[i]);
            if (!move_to_trash(paths[i]))
                refused.push_back(paths[i]);
        } catch (const std::runtime_error& error) {
            work.problems.push_back(error.what());
        }
    }
    return refused;
}

void delete_for_good(const std::vector<std::string>& paths, FileWork& work) {
    for (std::size_t i = 0; i < paths.size() && !work.cancelled; ++i) {
        work.progress(paths[i], static_cast<int>(i * 100 / paths.size()));
        try {
            const auto locks = lock_folders(paths[i]);
            std::error_code error;
            fs::remove_all(paths[i], error); // a symbolic link goes as a link, inside a folder too
            if (error)
                work.problems.push_back(problem(paths[i], "не удалось удалить: " + error.message()));
        } catch (const std::runtime_error& error) {
            work.problems.push_back(error.what());
        }
    }
}
