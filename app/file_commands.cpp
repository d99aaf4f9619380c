/*
 * Builds the texts of the main window's file questions and messages, and makes the decisions
 * behind them without touching a window: which paths exist, which source names a destination
 * already holds, and which program opens a well's file. The list questions share name_list, which
 * caps how many names one box shows. names_already_there reuses existing_items to test each
 * would-be target.
 */
#include "app/file_commands.h"

#include "library/fileworks.h"
#include "library/paths.h"
#include "pipeline/well_side_files.h"
#include "realtime/file_kinds.h"

#include <filesystem>

namespace {

// Lists at most this many names in a question; the box would otherwise outgrow the screen.
constexpr std::size_t k_listed_names = 10;

// Each name goes on its own line. Past the cap, one last line counts the rest, so 13 names give 10
// name lines and a line counting 3. An empty list gives an empty string.
std::string name_list(const std::vector<std::string>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size() && i < k_listed_names; ++i)
        list += names[i] + "\n";
    if (names.size() > k_listed_names)
        list += "... и ещё " + std::to_string(names.size() - k_listed_names) + "\n";
    return list;
}

} // namespace

// The short form starts at exactly 10 names. With 9 names, all nine are listed, each followed by a
// newline.
std::string drop_question(const std::vector<std::string>& names, const std::string& from_path) {
    if (names.size() >= 10)
        return "Копировать файлы в папку " + from_path + " ?";
    std::string question = "Копировать следующие файлы:\n\n";
    for (const auto& name : names)
        question += name + "\n";
    return question + "\nВ папку " + from_path + " ?";
}

std::vector<std::string> existing_items(const std::vector<std::string>& paths) {
    std::vector<std::string> existing;
    for (const auto& path : paths) {
        std::error_code ignored;
        // symlink_status does not follow a link, so a dangling link still counts as existing. A
        // lookup that fails leaves a status that exists() rejects, so that path is dropped.
        if (std::filesystem::exists(std::filesystem::symlink_status(path, ignored)))
            existing.push_back(path);
    }
    return existing;
}

std::string delete_question(const std::vector<std::string>& paths) {
    // A single path is named in full, with folder or file wording chosen by is_folder_not_link, so
    // a link to a folder is worded as a file. Two or more paths get a count and the capped list.
    if (paths.size() == 1) {
        const auto& path = paths.front();
        return lib::is_folder_not_link(path)
                   ? "Переместить в корзину папку \"" + path + "\" со всем её содержимым?"
                   : "Переместить в корзину файл \"" + path + "\"?";
    }
    return "Переместить в корзину следующие файлы (" + std::to_string(paths.size()) + "):\n\n" +
           name_list(paths);
}

std::string delete_for_good_question(const std::vector<std::string>& paths) {
    return "Корзина недоступна, и следующие файлы не удалось в неё переместить:\n\n" + name_list(paths) +
           "\nУдалить их навсегда? Восстановить их будет нельзя.";
}

std::vector<std::string> names_already_there(const std::vector<std::string>& sources,
                                             const std::string& destination) {
    std::vector<std::string> names;
    for (const auto& source : sources) {
        // The trailing slash is stripped first, so a folder source such as "a/b/" yields "b"
        // rather than an empty file name. The destination is joined as text, which is why it must
        // end with '/'.
        const auto name = std::filesystem::path(lib::without_trailing_slash(source)).filename().string();
        if (!existing_items({destination + name}).empty())
            names.push_back(name);
    }
    return names;
}

std::string merge_question(const std::vector<std::string>& names, const std::string& destination) {
    return "В папке " + destination + " уже есть:\n\n" + name_list(names) +
           "\nОбъединить папки и заменить файлы с теми же именами?";
}

// The heading and the list are separated by a blank line, and the list is capped like every other
// list here.
std::string problems_text(const std::string& heading, const std::vector<std::string>& problems) {
    return heading + "\n\n" + name_list(problems);
}

FileOpener opener_for(std::string_view file_name) {
    // A realtime kind is checked before the side-file table. Otherwise the lower-cased last
    // extension looks the table up, and an extension not in the table ends as nothing.
    if (realtime_file_kind(file_name))
        return FileOpener::realtime_viewer;
    const auto* side_file = well_side_file(lib::lower_extension(file_name));
    switch (side_file ? side_file->opener : SideFileOpener::nothing) {
    case SideFileOpener::text_editor:
        return FileOpener::text_editor;
    case SideFileOpener::associated_program:
        return FileOpener::associated_program;
    case SideFileOpener::nothing:
        break;
    }
    return FileOpener::nothing;
}
