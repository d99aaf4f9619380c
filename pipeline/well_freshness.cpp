#include "pipeline/well_freshness.h"

#include "library/encoding.h"
#include "library/paths.h"
#include "library/strworks.h"
#include "pipeline/ini_file.h"
#include "pipeline/well_file_index.h"
#include "realtime/file_kinds.h"
#include "realtime/sector_file_append.h"
#include "realtime/sector_tail.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <tuple>

namespace {

// The threads besides the caller's that read the wells' newest records, one for each 8 wells at most.
constexpr std::size_t k_well_readers = 15;

// The real path of the folder with its trailing '/'; empty when it has none.
std::string real_folder(const std::string& folder) {
    char* real = realpath(folder.c_str(), nullptr);
    if (!real)
        return {};
    std::string path = lib::with_slash_appended(real);
    std::free(real);
    return path;
}

// The names of the entries of the folder of the type (S_IFDIR, S_IFREG), hidden ones left out. A
// symbolic link counts as what it leads to when that lies inside root (a real folder path with its
// '/'): a well folder or file linked from elsewhere in the data folder is the well's, one outside it
// is not looked at.
std::vector<std::string> entries_in(const std::string& folder, mode_t type, const std::string& root) {
    std::vector<std::string> names;
    DIR* listing = opendir(folder.c_str());
    if (!listing)
        return names;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        const auto path = folder + name;
        struct stat info {};
        if (name.starts_with('.') || lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISLNK(info.st_mode)) {
            char* target = realpath(path.c_str(), nullptr);
            const bool inside = target && !root.empty() && std::string_view(target).starts_with(root);
            std::free(target);
            if (!inside || stat(path.c_str(), &info) != 0)
                continue;
        }
        if ((info.st_mode & S_IFMT) == type)
            names.push_back(name);
    }
    closedir(listing);
    return names;
}

// The newest record time of one realtime data file: the index's where it vouches for the file (the
// identity it recorded, and the last record where it says the records end holds its time, as a merge
// checks before it appends), else the file's own, read at its end.
std::optional<std::uint32_t> newest_record_of_file(const std::string& path, const WellFileIndex& index) {
    if (const auto entry = index.find(path);
        entry && last_record_time(path, entry->records_end) == entry->largest_time)
        return entry->largest_time > 0 ? std::optional(entry->largest_time) : std::nullopt;
    return newest_record_time(path, k_freshness_tail_bytes, k_freshness_most_bytes);
}

} // namespace

std::optional<std::uint32_t> newest_record_of_well(const std::string& well_folder,
                                                   const WellFileIndex& index) {
    const auto data_folder =
        std::filesystem::path(lib::without_trailing_slash(well_folder)).parent_path().parent_path();
    std::optional<std::uint32_t> newest;
    for (const auto& name : entries_in(well_folder, S_IFREG, real_folder(data_folder.string()))) {
        if (!is_sector_file_name(name))
            continue;
        const auto time = newest_record_of_file(well_folder + name, index);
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
    const auto root = real_folder(data_folder);
    for (const auto& area : entries_in(data_folder, S_IFDIR, root))
        for (const auto& well : entries_in(data_folder + area + "/", S_IFDIR, root))
            wells.push_back({area, well, std::nullopt});
    // With a cold cache each well costs a few small reads spread over the disk, which it serves side
    // by side far faster than one after the other: the wells are read on several threads.
    std::atomic<std::size_t> next = 0;
    const auto read_wells = [&] {
        for (std::size_t w = next++; w < wells.size(); w = next++)
            wells[w].newest =
                newest_record_of_well(data_folder + wells[w].area + "/" + wells[w].well + "/", index);
    };
    {
        std::vector<std::jthread> readers(std::min(k_well_readers, wells.size() / 8));
        for (auto& reader : readers)
            reader = std::jthread(read_wells);
        read_wells();
    }
    for (auto& fresh : wells) {
        fresh.quiet = is_quiet(fresh.newest, now, quiet_minutes);
        fresh.age = fresh.newest && now > *fresh.newest ? now - *fresh.newest : 0;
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
