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

// The piece copied at a time: large enough for speed, small enough that a stop is heard soon.
constexpr std::size_t k_piece = 1 << 20;

[[noreturn]] void fail(const std::string& what, int error) {
    throw std::runtime_error(what + ": " + std::strerror(error));
}

// The errors with which copy_file_range says that it cannot copy between these files (other file
// systems, a file system or kernel without it), not that the copy failed.
bool kernel_cannot_copy(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Copies one piece from the source's current position onto the end of the copy, fewer bytes only at
// the end of the source. The kernel moves the bytes while it can; once it cannot, they are read and
// written through buffer, which is made then.
class PieceCopier {
public:
    PieceCopier(int from, DurableFile& copy, const CopyRange& copy_range, const std::string& source,
                const std::string& target)
        : from(from), copy(copy), copy_range(copy_range), source(source), target(target) {}

    std::size_t copy_piece() {
        std::size_t done = 0;
        while (in_kernel && done < k_piece) {
            const ssize_t moved = copy.copy_from(from, k_piece - done, copy_range);
            if (moved > 0) {
                done += static_cast<std::size_t>(moved);
                copied_in_kernel = true;
            } else if (moved == 0 && copied_in_kernel) {
                return done; // the end of the source
            } else if (moved == 0 || kernel_cannot_copy(errno)) {
                // A file whose size the kernel does not know reads as empty to it: read it to be sure.
                in_kernel = false;
            } else if (errno != EINTR) {
                fail("Невозможно скопировать файл " + source + " в " + target, errno);
            }
        }
        if (in_kernel)
            return done;
        if (!buffer)
            buffer.reset(new char[k_piece]); // not cleared: it is read into
        const io::Transfer read = io::read_fully(from, buffer.get(), k_piece - done);
        if (read.error != 0)
            fail("Невозможно прочитать файл " + source, read.error);
        copy.write(buffer.get(), read.done);
        return done + read.done;
    }

private:
    const int from;
    DurableFile& copy;
    const CopyRange& copy_range;
    const std::string& source;
    const std::string& target;
    bool in_kernel = true;
    bool copied_in_kernel = false;
    std::unique_ptr<char[]> buffer;
};

} // namespace

bool copy_regular_file(const std::string& source, const std::string& target, const GoOnCopying& go_on,
                       const CopyRange& copy_range) {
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
    PieceCopier pieces(from.get(), copy, copy_range, source, target);
    std::uintmax_t copied = 0;
    std::size_t done = 0;
    do {
        done = pieces.copy_piece();
        copied += done;
        if (go_on && !go_on(copied))
            return false;
    } while (done == k_piece);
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
