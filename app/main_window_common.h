#pragma once

// What the files of the main window share: the name of its layout section in the settings and how
// the core's strings become the texts of its widgets.

#include <QString>

#include <string>

constexpr auto k_layout_section = "RecMainForm";

inline QString text_of(const std::string& text) {
    return QString::fromStdString(text);
}
