#pragma once

// The Windows-1251 texts of a data file as the widgets show them.

#include "library/encoding.h"

#include <QString>

#include <string>

inline QString from_cp1251(const std::string& text) {
    return QString::fromStdString(lib::cp1251_to_utf8(text));
}
