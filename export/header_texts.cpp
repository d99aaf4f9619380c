/*
 * Prepares a realtime file's texts for the export headers: control characters become blanks,
 * Windows-1251 texts are converted to UTF-8, and LAS header texts have their colons replaced.
 */
#include "export/header_texts.h"

#include "library/encoding.h"

namespace {

void blank_control_characters(std::string& utf8) {
    for (char& c : utf8) {
        // Bytes of multi-byte UTF-8 sequences are all 0x80 or above, so only ASCII control
        // characters and DEL change.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    }
}

} // namespace

std::string las_header_text(std::string utf8) {
    blank_control_characters(utf8);
    std::string text;
    text.reserve(utf8.size());
    for (const char c : utf8) {
        // Each colon grows the text by a multi-byte sequence, so the reserve is only a first
        // estimate.
        if (c == ':')
            text += "꞉";
        else
            text += c;
    }
    return text;
}

std::string one_line_utf8(const std::string& text) {
    auto utf8 = lib::cp1251_to_utf8(text);
    blank_control_characters(utf8);
    return utf8;
}

std::string param_description(const FileStorageParam& param) {
    std::string description;
    for (const auto& text : param.texts) {
        // Empty texts are skipped, so no ", , " appears in a description.
        if (text.empty())
            continue;
        if (!description.empty())
            description += ", ";
        description += one_line_utf8(text);
    }
    return description;
}
