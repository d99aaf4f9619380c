#include "export/text_sink.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace {

std::runtime_error write_error(const std::string& path) {
    return std::runtime_error(path + ": не удалось записать файл (" + std::strerror(errno) + ")");
}

} // namespace

TextSink::TextSink(std::string path) : path(std::move(path)) {
    file = std::fopen(this->path.c_str(), "wb");
    if (file == nullptr)
        throw std::runtime_error(this->path + ": не удалось создать файл (" + std::strerror(errno) + ")");
    buffer = std::make_unique<char[]>(k_size);
}

TextSink::~TextSink() {
    if (file != nullptr) {
        std::fclose(file);
        std::remove(path.c_str());
    }
}

void TextSink::put_float(float value) {
    char* room = number_room();
    used += static_cast<std::size_t>(std::to_chars(room, room + k_longest_number, value).ptr - room);
}

void TextSink::put_uint(std::uint64_t value) {
    char* room = number_room();
    used += static_cast<std::size_t>(std::to_chars(room, room + k_longest_number, value).ptr - room);
}

void TextSink::flush() {
    if (used != 0 && std::fwrite(buffer.get(), 1, used, file) != used)
        throw write_error(path);
    used = 0;
}

void TextSink::write_through(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size())
        throw write_error(path);
}

void TextSink::close() {
    flush();
    const bool failed = std::fflush(file) != 0 || std::ferror(file);
    const int closed = std::fclose(file);
    file = nullptr;
    if (failed || closed != 0) {
        const auto error = write_error(path);
        std::remove(path.c_str());
        throw error;
    }
}
