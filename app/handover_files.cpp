/*
 * Passes paths from one instance of the program to another through a hand-over file, and keeps a
 * window handle in a small settings file under the MainForm section. Senders append CRLF-ended
 * lines under an exclusive lock and fsync them. The taker locks, reads and unlinks the file within
 * one hold. Both sides open through open_locked, which starts again when the file it has locked
 * was unlinked in the meantime, so a sender never writes into a file that has already been taken.
 */
#include "app/handover_files.h"

#include "app/ini_section.h"
#include "app/text_lines.h"
#include "library/io/file_descriptor.h"
#include "library/io/held_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& file_name, int error) {
    // The message is the action, the file name and the system's text for the given error code.
    throw std::runtime_error(what + " " + file_name + ": " + std::strerror(error));
}

// The hand-over file opened and locked. A taker may delete the file while this one waits for the
// lock: the name then leads to a new file, which is opened and locked in turn. Not held when there
// is no file and create is false.
lib::io::HeldLock open_locked(const std::string& file_name, bool create) {
    for (;;) {
        lib::io::LockResult result;
        // Senders open for appending and may create the file; the taker opens read-only and never
        // creates it. Both take the exclusive lock, so the taker never reads half of an append.
        auto file = lib::io::HeldLock::take(file_name, create ? O_WRONLY | O_APPEND | O_CREAT : O_RDONLY,
                                            lib::io::LockKind::exclusive, lib::io::LockWait{}, result);
        if (result.outcome == lib::io::LockResult::Outcome::unopened) {
            // For the taker, a missing file means nothing has been handed over, and the lock
            // returned is not held. Any other failure to open throws.
            if (!create && result.error == ENOENT)
                return file;
            fail("не удалось открыть файл", file_name, result.error);
        }
        if (!result.held())
            fail("не удалось заблокировать файл", file_name, result.error);
        struct stat info {};
        if (fstat(file.fd(), &info) != 0)
            fail("не удалось прочитать файл", file_name, errno);
        // A link count of 0 means a taker unlinked this file after it was opened; lines written to
        // it would never be read, so the loop opens the name again.
        if (info.st_nlink > 0)
            return file;
    }
}

} // namespace

bool write_handle_file(const std::string& file_name, std::int64_t handle) {
    IniSection section;
    section.set_int("Handle", handle);
    return section.write(file_name, "MainForm");
}

std::int64_t read_handle_file(const std::string& file_name) {
    try {
        const auto value = IniSection::read(file_name, "MainForm").get("Handle");
        // A missing key reads as 0. stoll throws on text that is not a number, and the catch turns
        // that into 0 as well.
        return value ? std::stoll(*value) : 0;
    } catch (const std::exception&) { // a damaged file names no window
        return 0;
    }
}

void remove_own_handle_file(const std::string& file_name, std::int64_t handle) {
    // The file is removed only while it still holds this handle, so a file that another instance
    // has rewritten since stays in place.
    if (read_handle_file(file_name) == handle)
        ::unlink(file_name.c_str());
}

void append_handover_files(const std::string& file_name, const std::vector<std::string>& paths) {
    std::string lines;
    for (const auto& path : paths)
        lines += path + "\r\n";
    const auto file = open_locked(file_name, true);
    // The lines are built before open_locked, so the lock is held only for the write and the
    // fsync.
    if (const auto written = lib::io::write_fully(file.fd(), lines.data(), lines.size()); written.error != 0)
        fail("не удалось записать файл", file_name, written.error);
    if (fsync(file.fd()) != 0)
        fail("не удалось записать файл", file_name, errno);
}

std::vector<std::string> take_handover_files(const std::string& file_name) {
    const auto file = open_locked(file_name, false);
    if (!file.held())
        return {};
    auto lines = read_lines(file.fd());
    if (!lines)
        fail("не удалось прочитать файл", file_name, errno);
    // The file is unlinked while the lock is still held, so a sender that is waiting finds a link
    // count of 0 and starts a new file; lines appended afterwards are neither lost nor read twice.
    if (::unlink(file_name.c_str()) != 0)
        fail("не удалось удалить файл", file_name, errno);
    std::vector<std::string> paths;
    for (auto& line : *lines)
        if (!line.empty())
            paths.push_back(std::move(line));
    return paths;
}
