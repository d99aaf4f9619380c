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
    buffer.reserve(k_flush_size + 4096);
}

TextSink::~TextSink() {
    if (file != nullptr) {
        std::fclose(file);
        std::remove(path.c_str());
    }
}

void TextSink::put_float(float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    put(std::string_view(text, static_cast<std::size_t>(end - text)));
}

void TextSink::put_uint(std::uint64_t value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    put(std::string_view(text, static_cast<std::size_t>(end - text)));
}

void TextSink::flush() {
    if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size())
        throw write_error(path);
    buffer.clear();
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
