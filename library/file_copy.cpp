#include "library/file_copy.h"

#include "library/durable_file.h"
#include "library/fileworks.h"
#include "library/io/file_descriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

namespace lib {

namespace {

// The piece read at a time: large enough for speed, small enough that a stop is heard soon.
constexpr std::size_t k_piece = 1 << 20;

[[noreturn]] void fail(const std::string& what, int error) {
    throw std::runtime_error(what + ": " + std::strerror(error));
}

} // namespace

bool copy_regular_file(const std::string& source, const std::string& target, const GoOnCopying& go_on) {
    // Not blocking, so that opening a named pipe does not wait for a writer before it is refused.
    const io::FileDescriptor from(open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!from.is_open())
        fail("Невозможно открыть файл " + source, errno);
    if (fstat(from.get(), &info) != 0)
        fail("Невозможно прочитать файл " + source, errno);
    if (!S_ISREG(info.st_mode))
        throw std::runtime_error("Файл " + source + " не является обычным файлом");
    DurableFile copy(target, info.st_mode & 07777);
    const std::unique_ptr<char[]> piece(new char[k_piece]); // not cleared: it is read into
    std::uintmax_t copied = 0;
    io::Transfer read;
    do {
        read = io::read_fully(from.get(), piece.get(), k_piece);
        if (read.error != 0)
            fail("Невозможно прочитать файл " + source, read.error);
        copy.write(piece.get(), read.done);
        copied += read.done;
        if (go_on && !go_on(copied))
            return false;
    } while (read.done == k_piece);
    const timespec times[2] = {info.st_atim, info.st_mtim};
    if (utimensat(AT_FDCWD, copy.temporary().c_str(), times, 0) != 0)
        fail("Невозможно задать время изменения файла " + target, errno);
    copy.commit();
    return true;
}

bool copy_file(const std::string& source, const std::string& target, std::string* reason) {
    std::string failure;
    try {
        copy_regular_file(source, target);
    } catch (const std::runtime_error& error) {
        failure = error.what();
    }
    if (reason != nullptr)
        *reason = failure;
    return failure.empty();
}

std::vector<std::string> copy_files_by_mask(std::string_view source_folder, std::string_view target_folder,
                                            std::string_view mask, ExistingFiles existing) {
    std::vector<std::string> names, failures;
    list_file_names(std::string(source_folder) + std::string(mask), names, fa_any_file);
    for (const std::string& name : names) {
        const auto source = std::string(source_folder) + name;
        const auto target = std::string(target_folder) + name;
        struct stat info {};
        std::string reason;
        if (existing == ExistingFiles::keep && lstat(target.c_str(), &info) == 0)
            continue;
        if (lstat(source.c_str(), &info) == 0 && S_ISREG(info.st_mode) && !copy_file(source, target, &reason))
            failures.push_back(reason);
    }
    return failures;
}

} // namespace lib
