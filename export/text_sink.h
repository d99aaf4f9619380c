#pragma once

// A text file written through one large buffer, with the number formats of the exports: floats in
// their shortest form that reads back to the same float32, whole numbers in decimal.

#include <cstdint>
#include <cstdio>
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
        if (buffer.size() + text.size() > k_flush_size)
            flush();
        buffer.append(text);
    }
    void put(char c) {
        if (buffer.size() >= k_flush_size)
            flush();
        buffer.push_back(c);
    }
    // A finite float in its shortest round-trip form ("0.1", "1e+25").
    void put_float(float value);
    void put_uint(std::uint64_t value);

    // Writes what is buffered and closes the file; throws std::runtime_error naming it on failure.
    void close();

private:
    static constexpr std::size_t k_flush_size = 1 << 20;
    void flush();

    std::string path;
    std::FILE* file = nullptr;
    std::string buffer;
};
