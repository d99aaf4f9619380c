#pragma once

// The files a well's folder holds beside its realtime files, in one table: which a package brings
// into the folder, the kind the window's grid names, and what the view command opens them with.
// Text files (.txt) are the user's own notes: shown and opened, never brought by a package, so that
// a notes.txt in a well folder is never overwritten.

#include <string_view>

enum class SideFileOpener { nothing, text_editor, associated_program };

struct WellSideFile {
    std::string_view extension; // lower case, with its dot
    bool from_packages;         // copied from a package's work folder into the well's folder
    std::string_view kind;      // as the grid names it
    SideFileOpener opener;
};

// In the order a package's files are copied.
inline constexpr WellSideFile k_well_side_files[] = {
    {".rac", true, "Данные по рейсу", SideFileOpener::text_editor},
    {".rem", true, "Примечания", SideFileOpener::nothing},
    {".ini", true, "Настройки скважины", SideFileOpener::text_editor},
    {".nbl", true, "Перечень параметров", SideFileOpener::nothing},
    {".las", true, "", SideFileOpener::associated_program},
    {".bin", true, "Двоичный файл", SideFileOpener::nothing},
    {".txt", false, "Текстовый файл", SideFileOpener::text_editor},
};

// The row of the table for the file's extension (any case); nullptr for another file.
inline const WellSideFile* well_side_file(std::string_view extension_lower) {
    for (const auto& side_file : k_well_side_files)
        if (side_file.extension == extension_lower)
            return &side_file;
    return nullptr;
}
