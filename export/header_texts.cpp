#include "export/header_texts.h"

#include "library/encoding.h"

std::string one_line_utf8(const std::string& text) {
    auto utf8 = lib::cp1251_to_utf8(text);
    for (char& c : utf8) {
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    }
    return utf8;
}

std::string param_description(const FileStorageParam& param) {
    std::string description;
    for (const auto& text : param.texts) {
        if (text.empty())
            continue;
        if (!description.empty())
            description += ", ";
        description += one_line_utf8(text);
    }
    return description;
}
