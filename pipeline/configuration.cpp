/*
 * Builds a CONFIGURATION from its defaults and then from the settings file, whose entries
 * read_ini_file hands to a callback one at a time. The callback takes only keys of section
 * "options", returning true for one it used and false for any other.
 */
#include "pipeline/configuration.h"

#include "library/encoding.h"
#include "pipeline/ini_file.h"
#include "pipeline/state_folder.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

// A limit written as a whole number, 0 for no limit; anything else keeps the limit as it is.
void read_limit(const char* value, std::uint64_t& limit) {
    std::uint64_t number = 0;
    const char* end = value + std::strlen(value);
    // from_chars takes only digits here: a sign, a blank, a trailing unit ("12mb"), an empty value
    // or a number beyond 64 bits all leave the limit unchanged.
    const auto [stop, error] = std::from_chars(value, end, number);
    if (error == std::errc() && stop == end && stop != value)
        limit = number;
}

// The field of the limit with this key, or null.
std::uint64_t* limit_named(PackageLimits& limits, const char* name) {
    const std::pair<const char*, std::uint64_t*> fields[] = {
        {"unpack_ratio", &limits.unpack_ratio},
        {"unpack_min_mb", &limits.unpack_min_mb},
        {"unpack_max_mb", &limits.unpack_max_mb},
        {"free_space_margin_mb", &limits.free_space_margin_mb},
        {"archiver_timeout_s", &limits.archiver_timeout_s}};
    for (const auto& [key, field] : fields)
        if (lib::cp1251_iequals(name, key))
            return field;
    return nullptr;
}

} // namespace

CONFIGURATION default_configuration() {
    const char* home = std::getenv("HOME");
    // Without HOME the data folder becomes "/gtidata/".
    return CONFIGURATION{std::string(home ? home : "") + "/gtidata/", ""};
}

void load_settings(const std::string& file_name, CONFIGURATION& configuration) {
    read_ini_file(file_name, [&](const char* section, const char* name, const char* value) {
        if (!lib::cp1251_iequals(section, "options"))
            return false;
        if (lib::cp1251_iequals(name, "to_path"))
            configuration.to_path = lib::with_trailing_slash(value);
        else if (lib::cp1251_iequals(name, "from_path"))
            configuration.from_path = lib::with_trailing_slash(value);
        else if (const auto limit = limit_named(configuration.limits, name))
            read_limit(value, *limit);
        else
            return false;
        return true;
    });
}

std::string configured_data_folder() {
    CONFIGURATION configuration = default_configuration();
    try {
        load_settings(state_folders().settings_file(), configuration);
    } catch (const std::runtime_error&) {
        // Fields read before the error are dropped, so a partly read file never mixes with the
        // defaults.
        configuration = default_configuration();
    }
    return configuration.to_path;
}
