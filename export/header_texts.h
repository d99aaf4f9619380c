#pragma once

// Texts of a realtime file as the exports show them: UTF-8, on one line.

#include "realtime/file_storage.h"

#include <string>

// The parameter's non-empty free texts, joined by ", ".
std::string param_description(const FileStorageParam& param);

// The Windows-1251 text in UTF-8, with line breaks and tabs made spaces.
std::string one_line_utf8(const std::string& text);
