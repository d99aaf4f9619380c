#include "pipeline/damaged_original.h"

#include "library/file_copy.h"
#include "library/io/file_descriptor.h"
#include "realtime/file_storage.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string stamp_of_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// The two open files hold the same bytes; both are known to be size bytes long.
bool same_bytes(int first, int second, off_t size) {
    constexpr std::size_t k_piece = 1 << 20;
    const std::unique_ptr<char[]> one(new char[k_piece]), other(new char[k_piece]);
    for (off_t at = 0; at < size;) {
        const auto want = static_cast<std::size_t>(std::min<off_t>(size - at, k_piece));
        const auto a = lib::io::read_fully_at(first, one.get(), want, at);
        const auto b = lib::io::read_fully_at(second, other.get(), want, at);
        if (a.error != 0 || b.error != 0 || a.done != want || b.done != want ||
            std::memcmp(one.get(), other.get(), want) != 0)
            return false;
        at += static_cast<off_t>(want);
    }
    return true;
}

// A kept original of path that holds the file's bytes now: a link to the same file, or a regular
// file of the same size and the same bytes.
std::optional<std::string> kept_already(const std::string& path) {
    namespace fs = std::filesystem;
    const lib::io::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!file.is_open() || fstat(file.get(), &info) != 0)
        return std::nullopt;
    const fs::path well_file(path);
    const auto prefix = well_file.filename().string() + std::string(k_damaged_original_mark);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(well_file.parent_path(), error)) {
        if (!entry.path().filename().string().starts_with(prefix))
            continue;
        const auto candidate = entry.path().string();
        const lib::io::FileDescriptor kept(
            ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat kept_info {};
        if (!kept.is_open() || fstat(kept.get(), &kept_info) != 0 || !S_ISREG(kept_info.st_mode) ||
            kept_info.st_size != info.st_size)
            continue;
        if ((kept_info.st_dev == info.st_dev && kept_info.st_ino == info.st_ino) ||
            same_bytes(file.get(), kept.get(), info.st_size))
            return candidate;
    }
    return std::nullopt;
}

} // namespace

std::string keep_damaged_original(const std::string& path) {
    if (auto kept = kept_already(path))
        return *kept;
    const auto base = path + std::string(k_damaged_original_mark) + stamp_of_now();
    std::string reason = std::strerror(EEXIST);
    for (int number = 1; number < 100; ++number) {
        const auto kept = number == 1 ? base : base + "-" + std::to_string(number);
        if (::link(path.c_str(), kept.c_str()) == 0)
            return kept;
        const int error = errno;
        std::error_code ignored;
        if (error == EEXIST ||
            std::filesystem::symlink_status(kept, ignored).type() != std::filesystem::file_type::not_found)
            continue;
        // A file system without links (or one that refuses them here) gets a copy; when that fails
        // too, its own error is the one that says why (a full disk, not the refused link).
        if (lib::copy_file(path, kept, &reason))
            return kept;
        break;
    }
    throw FileStorageException("Не удалось сохранить исходные байты повреждённого файла " + path + ": " +
                               reason);
}
