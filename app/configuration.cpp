#include "app/configuration.h"

#include "app/ini_section.h"

bool save_settings(const std::string& file_name, const CONFIGURATION& configuration) {
    IniSection options;
    options.set("to_path", configuration.to_path);
    options.set("from_path", configuration.from_path);
    return options.write(file_name, "options");
}

void accept_settings(CONFIGURATION& configuration, const std::string& typed_from_path,
                     const std::string& typed_to_path) {
    configuration.from_path = with_trailing_slash(typed_from_path);
    configuration.to_path = with_trailing_slash(typed_to_path);
}
