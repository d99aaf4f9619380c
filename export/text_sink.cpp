#include "export/text_sink.h"

#include "library/io/file_descriptor.h"

#include <cstring>
#include <stdexcept>
#include <unistd.h>

TextSink::TextSink(const std::string& output)
    : name(output == "-" ? "стандартный вывод" : output), buffer(new char[k_size]) { // not cleared: untouched pages cost nothing
    if (output != "-")
        file.emplace(output);
}

TextSink::~TextSink() = default;

void TextSink::write(std::string_view text) {
    if (file) {
        file->write(text.data(), text.size());
        return;
    }
    const auto written = lib::io::write_fully(STDOUT_FILENO, text.data(), text.size());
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
}
