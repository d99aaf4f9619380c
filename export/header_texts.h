#pragma once

// Texts of a realtime file as the exports show them: UTF-8, on one line.

#include "realtime/file_storage.h"

#include <string>

// The parameter's non-empty free texts, joined by ", ".
std::string param_description(const FileStorageParam& param);

// The Windows-1251 text in UTF-8, every control character (line breaks, tabs, form feeds...) made
// a blank.
std::string one_line_utf8(const std::string& text);

// A LAS header line is split by readers at its colons: a colon in its value or its description is
// written as the modifier letter colon "꞉" (U+A789), which looks the same. Control characters
// become blanks.
std::string las_header_text(std::string utf8);
