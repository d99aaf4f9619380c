#include "pipeline/well_freshness.h"

#include "library/encoding.h"
#include "library/fileworks.h"
#include "library/strworks.h"
#include "pipeline/ini_file.h"
#include "pipeline/well_file_index.h"
#include "realtime/file_kinds.h"
#include "realtime/sector_tail.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <tuple>

namespace {

std::vector<std::string> folders_in(const std::string& folder) {
    lib::FileFinder finder;
    finder.find(folder + "*.*", lib::fa_directory, false);
    std::vector<std::string> names;
    for (const auto& found : finder.files())
        names.push_back(found.name);
    return names;
}

} // namespace

std::optional<std::uint32_t> newest_record_of_well(const std::string& well_folder,
                                                   const WellFileIndex& index) {
    lib::FileFinder finder;
    finder.find(well_folder + "*.*", 0, false);
    std::optional<std::uint32_t> newest;
    for (const auto& file : finder.files()) {
        if (!is_sector_file_name(file.name))
            continue;
        const auto path = well_folder + file.name;
        std::optional<std::uint32_t> time;
        if (const auto entry = index.find(path)) {
            // An entry of 0 is a file without records.
            if (entry->largest_time > 0)
                time = entry->largest_time;
        } else {
            time = newest_record_time(path, k_freshness_tail_bytes);
        }
        if (time && (!newest || *time > *newest))
            newest = time;
    }
    return newest;
}

bool is_quiet(std::optional<std::uint32_t> newest, std::uint32_t now, std::uint32_t quiet_minutes) {
    return !newest || (now > *newest && now - *newest > static_cast<std::uint64_t>(quiet_minutes) * 60);
}

std::vector<WellFreshness> wells_by_freshness(const std::string& data_folder, const WellFileIndex& index,
                                              std::uint32_t now, std::uint32_t quiet_minutes) {
    std::vector<WellFreshness> wells;
    for (const auto& area : folders_in(data_folder)) {
        for (const auto& well : folders_in(data_folder + area + "/")) {
            WellFreshness fresh{area, well,
                                newest_record_of_well(data_folder + area + "/" + well + "/", index)};
            fresh.quiet = is_quiet(fresh.newest, now, quiet_minutes);
            fresh.age = fresh.newest && now > *fresh.newest ? now - *fresh.newest : 0;
            wells.push_back(std::move(fresh));
        }
    }
    // Quiet first, then by newest time rising (no record at all counts as oldest); wells of equal
    // time by area and well in natural order, so that well 7 comes before well 12.
    std::sort(wells.begin(), wells.end(), [](const WellFreshness& a, const WellFreshness& b) {
        const auto time_a = std::tuple(!a.quiet, a.newest.has_value(), a.newest.value_or(0));
        const auto time_b = std::tuple(!b.quiet, b.newest.has_value(), b.newest.value_or(0));
        if (time_a != time_b)
            return time_a < time_b;
        if (a.area != b.area)
            return lib::natural_less(a.area, b.area);
        return lib::natural_less(a.well, b.well);
    });
    return wells;
}

std::string age_text(std::uint32_t seconds) {
    const auto two = [](std::uint32_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    if (seconds < 60)
        return std::to_string(seconds) + " с";
    if (seconds < 3600)
        return std::to_string(seconds / 60) + " мин";
    if (seconds < 86400)
        return std::to_string(seconds / 3600) + " ч " + two(seconds % 3600 / 60) + " мин";
    return std::to_string(seconds / 86400) + " сут " + std::to_string(seconds % 86400 / 3600) + " ч";
}

std::uint32_t quiet_minutes_setting(const std::string& settings_file) {
    std::uint32_t minutes = k_default_quiet_minutes;
    read_ini_file(settings_file, [&](const char* section, const char* name, const char* value) {
        if (!lib::cp1251_iequals(section, "options") || !lib::cp1251_iequals(name, "quiet_minutes"))
            return false;
        std::uint32_t number = 0;
        const char* end = value + std::strlen(value);
        const auto [stop, error] = std::from_chars(value, end, number);
        if (error == std::errc() && stop == end && number > 0)
            minutes = number;
        return true;
    });
    return minutes;
}
