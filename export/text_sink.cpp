#include "export/text_sink.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file the output names once its symbolic links are followed (also a link to a file not made yet).
std::string followed_links(std::string path) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, error)); ++hops) {
        const auto target = fs::read_symlink(path, error);
        if (error)
            break;
        path = (fs::path(path).parent_path() / target).lexically_normal().string();
    }
    return path;
}

} // namespace

TextSink::TextSink(const std::string& output)
    : name(output == "-" ? "стандартный вывод" : output),
      buffer(new char[k_size]) { // not cleared: untouched pages cost nothing
    if (output == "-")
        return;
    const auto target = followed_links(output);
    struct stat info {};
    if (stat(target.c_str(), &info) == 0 && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))) {
        // Not replaced: a device has no folder of its own to replace it in, and a pipe's reader
        // waits for this export.
        direct_output = lib::io::FileDescriptor(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
        if (!direct_output.is_open())
            throw std::runtime_error(name + ": не удалось открыть для записи (" + std::strerror(errno) + ")");
        return;
    }
    file.emplace(target);
}

TextSink::~TextSink() = default;

void TextSink::write(std::string_view text) {
    if (file) {
        file->write(text.data(), text.size());
        return;
    }
    const int fd = direct_output.is_open() ? direct_output.get() : STDOUT_FILENO;
    const auto written = lib::io::write_fully(fd, text.data(), text.size());
    if (written.error != 0)
        throw std::runtime_error(name + ": не удалось записать (" + std::strerror(written.error) + ")");
}

void TextSink::flush() {
    write(std::string_view(buffer.get(), used));
    used = 0;
}

void TextSink::close() {
    flush();
    if (file)
        file->commit();
    else if (direct_output.is_open() && direct_output.close() != 0)
        throw std::runtime_error(name + ": не удалось записать (" + std::strerror(errno) + ")");
}
