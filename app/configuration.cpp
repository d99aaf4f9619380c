#include "app/configuration.h"

#include "app/ini_section.h"
#include "library/paths.h"

bool save_settings(const std::string& file_name, const CONFIGURATION& configuration) {
    IniSection options;
    options.set("to_path", configuration.to_path);
    options.set("from_path", configuration.from_path);
    return options.write(file_name, "options");
}

void accept_settings(CONFIGURATION& configuration, const std::string& typed_from_path,
                     const std::string& typed_to_path) {
    configuration.from_path = lib::with_trailing_slash(typed_from_path);
    configuration.to_path = lib::with_trailing_slash(typed_to_path);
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
        return (folder.empty() ? "не задана " + name : name + " \"" + folder + "\" задана не полным путём") +
               " (Настройка → Нстройки программы...)";
    };
    if (!folder_is_usable(configuration.to_path))
        return not_set(configuration.to_path, "папка для помещения данных");
    if (all_packages && !folder_is_usable(configuration.from_path))
        return not_set(configuration.from_path, "папка с запакованными данными");
    return {};
}
