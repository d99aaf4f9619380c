/*
 * Reads poll_interval_s from the options section of the settings file and checks it against the
 * bounds of --poll.
 */
#include "cli/watch_settings.h"

#include "cli/unpack_options.h"
#include "library/encoding.h"
#include "pipeline/ini_file.h"

#include <stdexcept>

std::optional<double> poll_interval_setting(const std::string& settings_file) {
    std::optional<std::string> text;
    read_ini_file(settings_file, [&](const char* section, const char* name, const char* value) {
        if (!lib::cp1251_iequals(section, "options") || !lib::cp1251_iequals(name, "poll_interval_s"))
            return false;
        text = value;
        return true;
    });
    if (!text)
        return std::nullopt;
    try {
        return seconds_within_bounds("poll_interval_s", *text, LowestSeconds::poll);
    } catch (const std::invalid_argument& error) {
        throw std::runtime_error(settings_file + ": " + error.what());
    }
}
