#include "cli/json_text.h"

#include <cstdio>
#include <string_view>

namespace {

// The stand-ins in JSON for bytes that are not UTF-8: U+F700 plus the byte, 0x80 to 0xFF.
constexpr char32_t k_first_stand_in = 0xF780;
constexpr char32_t k_last_stand_in = 0xF7FF;

// The length of the well-formed UTF-8 sequence that starts at text[at], with its character; 0 when
// the byte there starts none (a stray continuation byte, an overlong form, a surrogate, a sequence
// cut short, beyond U+10FFFF).
std::size_t utf8_sequence_at(std::string_view text, std::size_t at, char32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return 0;
        code = code << 6 | (next & 0x3F);
    }
    return length;
}

void append_hex(std::string& out, const char* format, unsigned value) {
    char text[12];
    std::snprintf(text, sizeof text, format, value);
    out += text;
}

} // namespace

std::string json_string(const std::string& text) {
    std::string quoted = "\"";
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = 0;
        const auto length = utf8_sequence_at(text, at, code);
        if (length == 0 || (code >= k_first_stand_in && code <= k_last_stand_in)) {
            // Each byte on its own, as its stand-in.
            for (std::size_t i = 0; i < (length ? length : 1); ++i)
                append_hex(quoted, "\\u%04x", 0xF700u + static_cast<unsigned char>(text[at + i]));
        } else if (code == '"' || code == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(code);
        } else if (code < 0x20) {
            append_hex(quoted, "\\u%04x", code);
        } else {
            quoted.append(text, at, length);
        }
        at += length ? length : 1;
    }
    return quoted + "\"";
}

std::string printable_text(const std::string& text) {
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = 0;
        const auto length = utf8_sequence_at(text, at, code);
        if (length == 0 || code < 0x20 || code == 0x7F)
            append_hex(shown, "\\x%02x", static_cast<unsigned char>(text[at]));
        else if (code >= 0x80 && code <= 0x9F)
            append_hex(shown, "\\u%04x", code);
        else if (code == '\\')
            shown += "\\\\";
        else
            shown.append(text, at, length);
        at += length ? length : 1;
    }
    return shown;
}
