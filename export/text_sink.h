#pragma once

// A text file written through one large buffer, with the number formats of the exports: floats in
// their shortest form that reads back to the same float32, whole numbers in decimal.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

class TextSink {
public:
    // Creates or truncates the file; throws std::runtime_error naming it when it cannot.
    explicit TextSink(std::string path);
    // A sink not closed (an export that failed) removes its unfinished file.
    ~TextSink();
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;

    void put(std::string_view text) {
        if (used + text.size() > k_size)
            flush();
        if (text.size() > k_size) {
            write_through(text);
            return;
        }
        std::memcpy(buffer.get() + used, text.data(), text.size());
        used += text.size();
    }
    void put(char c) {
        if (used == k_size)
            flush();
        buffer[used++] = c;
    }
    // A finite float in its shortest round-trip form ("0.1", "1e+25").
    void put_float(float value);
    void put_uint(std::uint64_t value);

    // Writes what is buffered and closes the file; throws std::runtime_error naming it on failure.
    void close();

private:
    static constexpr std::size_t k_size = 1 << 20;
    static constexpr std::size_t k_longest_number = 32;
    void flush();
    void write_through(std::string_view text);
    // Room for one number at the end of the buffer.
    char* number_room() {
        if (used + k_longest_number > k_size)
            flush();
        return buffer.get() + used;
    }

    std::string path;
    std::FILE* file = nullptr;
    std::unique_ptr<char[]> buffer;
    std::size_t used = 0;
};
