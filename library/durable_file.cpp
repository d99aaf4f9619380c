#include "library/durable_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lib {

namespace {

constexpr int k_name_attempts = 100;
constexpr std::size_t k_suffix_size = 8;

[[noreturn]] void fail(const std::string& what, int error) {
    throw std::runtime_error(what + ": " + std::strerror(error));
}

// Eight random letters and digits; a name that is taken is drawn again.
std::string random_suffix() {
    static constexpr char k_letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[k_suffix_size] = {};
    while (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes) && errno == EINTR) {
    }
    std::string suffix;
    for (const unsigned char byte : bytes)
        suffix += k_letters[byte % (sizeof k_letters - 1)];
    return suffix;
}

// The temporary names of a target named name are ".<name>.talvex2-tmp-<random>", the name cut to
// what a folder entry may hold: the mark tells them from any name a user gives a copy of the file.
constexpr std::string_view k_temporary_mark = ".talvex2-tmp-";

std::string temporary_base(const std::string& name) {
    return "." + name.substr(0, NAME_MAX - 1 - k_temporary_mark.size() - k_suffix_size) +
           std::string(k_temporary_mark);
}

bool is_suffix_letter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The target name a temporary name was made for (cut as temporary_base cuts it); nothing when name is
// not a temporary name.
std::optional<std::string_view> target_of_temporary(std::string_view name) {
    const auto suffix = name.size() - std::min(name.size(), k_suffix_size);
    if (name.size() < 1 + k_temporary_mark.size() + k_suffix_size || name[0] != '.' ||
        name.substr(suffix - k_temporary_mark.size(), k_temporary_mark.size()) != k_temporary_mark ||
        !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(suffix), name.end(), is_suffix_letter))
        return std::nullopt;
    return name.substr(1, suffix - k_temporary_mark.size() - 1);
}

// Draws the names ".<name>.<random>" in the folder until make(path) succeeds or fails for another
// reason than a taken name (errno then says why).
template <class Make>
bool make_unique(const std::string& folder, const std::string& name, std::string& path, Make make) {
    const std::string base = temporary_base(name);
    for (int attempt = 0; attempt < k_name_attempts; ++attempt) {
        path = folder + base + random_suffix();
        if (make(path))
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Creates a new file ".<name>.<random>" in the folder.
// Created with the permissions of any new file (the user's file-creation mask applies).
io::FileDescriptor create_unique(const std::string& folder, const std::string& name, std::string& path) {
    io::FileDescriptor file;
    make_unique(folder, name, path, [&](const std::string& candidate) {
        file = io::FileDescriptor(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        return file.is_open();
    });
    return file;
}

} // namespace

DurableFile::DurableFile(std::string target_path, std::optional<mode_t> mode)
    : target(std::move(target_path)) {
    const auto slash = target.find_last_of('/') + 1;
    const auto folder = target.substr(0, slash);
    descriptor = create_unique(folder, target.substr(slash), temporary_path);
    if (!descriptor.is_open())
        fail("Невозможно создать временный файл для " + target, errno);
    struct stat existing {};
    if (!mode && stat(target.c_str(), &existing) == 0)
        mode = existing.st_mode & 07777;
    if (mode && fchmod(descriptor.get(), *mode) != 0) {
        const int error = errno;
        discard();
        fail("Невозможно задать права файла " + target, error);
    }
}

DurableFile::~DurableFile() {
    discard();
}

void DurableFile::discard() {
    if (descriptor.is_open()) {
        descriptor.close();
        unlink(temporary_path.c_str());
    }
}

void DurableFile::write(const void* data, std::size_t size) {
    const io::Transfer written = io::write_fully(descriptor.get(), data, size);
    if (written.error != 0)
        fail("Невозможно записать файл " + target, written.error);
    send_to_disk(size);
}

ssize_t DurableFile::copy_from(int source, std::size_t size, const CopyRange& copy_range) {
    const ssize_t moved = copy_range ? copy_range(source, descriptor.get(), size)
                                     : copy_file_range(source, nullptr, descriptor.get(), nullptr, size, 0);
    if (moved > 0)
        send_to_disk(static_cast<std::size_t>(moved));
    return moved;
}

// A large file goes to the disk while it is being written, so that commit does not wait for all of
// it at once. Only a start: commit's flush reports what fails.
void DurableFile::send_to_disk(std::size_t size) {
    written_bytes += size;
    if (written_bytes - sent_to_disk >= k_writeback_bytes) {
        sync_file_range(descriptor.get(), static_cast<off_t>(sent_to_disk),
                        static_cast<off_t>(written_bytes - sent_to_disk), SYNC_FILE_RANGE_WRITE);
        sent_to_disk = written_bytes;
    }
}

void DurableFile::commit() {
    int error = fsync(descriptor.get()) == 0 ? 0 : errno;
    if (descriptor.close() != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename(temporary_path.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(temporary_path.c_str());
        fail("Невозможно заменить файл " + target + " новым", error);
    }
    io::sync_folder(target.substr(0, target.find_last_of('/') + 1));
}

void replace_with_link(const std::string& target, const std::string& points_to) {
    const auto slash = target.find_last_of('/') + 1;
    const auto folder = target.substr(0, slash);
    std::string temporary;
    int error = 0;
    if (!make_unique(folder, target.substr(slash), temporary, [&](const std::string& candidate) {
            return symlink(points_to.c_str(), candidate.c_str()) == 0;
        }))
        error = errno;
    else if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
        unlink(temporary.c_str());
    }
    if (error != 0)
        throw std::filesystem::filesystem_error("Невозможно заменить файл ссылкой", target,
                                                std::error_code(error, std::generic_category()));
    io::sync_folder(folder);
}

void remove_stale_temporaries(const std::string& target) {
    const auto slash = target.find_last_of('/') + 1;
    const auto base = temporary_base(target.substr(slash));
    const auto cut_name = std::string_view(base).substr(1, base.size() - 1 - k_temporary_mark.size());
    remove_stale_temporaries_in(target.substr(0, slash),
                                [&](std::string_view target_name) { return target_name == cut_name; });
}

void remove_stale_temporaries_in(const std::string& folder,
                                 const std::function<bool(std::string_view target_name)>& of_target) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
        const auto name = entry.path().filename().string();
        const auto target_name = target_of_temporary(name);
        std::error_code ignored;
        if (target_name && of_target(*target_name) && entry.is_regular_file(ignored) &&
            !entry.is_symlink(ignored))
            std::filesystem::remove(entry.path(), ignored);
    }
}

} // namespace lib
