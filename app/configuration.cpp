/*
 * Handles the two folder settings of the desktop program: it writes them to the ini file,
 * normalises the dialog's input, and checks whether they can be used. A folder counts as usable
 * only when it starts with '/'. settings_confirmed and settings_need_asking decide whether the
 * dialog is shown. relative_folder_problem and run_refusal give the messages the user sees.
 */
#include "app/configuration.h"

#include "app/ini_section.h"
#include "library/paths.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <utility>

bool save_settings(const std::string& file_name, const CONFIGURATION& configuration) {
    IniSection options;
    options.set("to_path", configuration.to_path);
    options.set("from_path", configuration.from_path);
    return options.write(file_name, "options");
}

namespace {

// "~" and "~/..." as the shell reads them: in the home folder.
std::string in_home_folder(const std::string& typed) {
    const char* home = std::getenv("HOME");
    // Without HOME, or for "~user" and other forms, the text stays as typed.
    if (!home || (typed != "~" && typed.rfind("~/", 0) != 0))
        return typed;
    // With HOME "/home/u", "~/data" becomes "/home/u/data"; "~" takes substr(1), which is empty,
    // and becomes "/home/u/".
    return lib::with_trailing_slash(home) + typed.substr(std::min<std::size_t>(typed.size(), 2));
}

} // namespace

void accept_settings(CONFIGURATION& configuration, const std::string& typed_from_path,
                     const std::string& typed_to_path) {
    // "~" is expanded before the trailing slash is added.
    configuration.from_path = lib::with_trailing_slash(in_home_folder(typed_from_path));
    configuration.to_path = lib::with_trailing_slash(in_home_folder(typed_to_path));
}

std::optional<std::string> relative_folder_problem(const std::string& typed_from_path,
                                                   const std::string& typed_to_path) {
    // One loop over both fields reports the first bad one, starting with the input folder.
    const std::pair<const std::string*, const char*> folders[] = {
        {&typed_from_path, "Путь к запакованным данным"}, {&typed_to_path, "Путь для помещения данных"}};
    for (const auto& [typed, name] : folders)
        if (!typed->empty() && !folder_is_usable(in_home_folder(*typed)))
            return std::string(name) + " \"" + *typed +
                   "\" задан не полным путём: укажите путь от корня (/...) или от домашней папки (~/...)";
    return std::nullopt;
}

bool settings_confirmed(const std::string& settings_file) {
    try {
        const auto options = IniSection::read(settings_file, "options");
        // A key that is missing and a key that is empty both count as unconfirmed.
        for (const char* key : {"to_path", "from_path"})
            if (options.get(key).value_or("").empty())
                return false;
        return true;
    } catch (const std::runtime_error&) {
        // A settings file that cannot be read counts as not confirmed.
        return false;
    }
}

bool folder_is_usable(const std::string& folder) {
    return !folder.empty() && folder.front() == '/';
}

bool settings_need_asking(const CONFIGURATION& configuration) {
    for (const auto* folder : {&configuration.from_path, &configuration.to_path})
        if (!folder_is_usable(*folder) || !lib::is_folder(*folder))
            return true;
    return false;
}

std::string run_refusal(const CONFIGURATION& configuration, bool all_packages) {
    const auto not_set = [](const std::string& folder, const std::string& name) {
        // An empty to_path gives "не задана папка для помещения данных" followed by the hint to
        // the settings menu.
        return (folder.empty() ? "не задана " + name : name + " \"" + folder + "\" задана не полным путём") +
               " (Настройка → Нстройки программы...)";
    };
    if (!folder_is_usable(configuration.to_path))
        return not_set(configuration.to_path, "папка для помещения данных");
    // A run with a single package needs only the output folder.
    if (all_packages && !folder_is_usable(configuration.from_path))
        return not_set(configuration.from_path, "папка с запакованными данными");
    return {};
}
