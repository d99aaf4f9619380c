#pragma once

// How recent the data of each well is: the time of the newest record its realtime data files hold,
// how long ago that was, and whether the well has gone quiet (sent nothing for longer than a set
// time). The well-file index gives a file's newest time where it still vouches for the file; any
// other file is read at its end only. No file is read whole, so a data folder of hundreds of wells
// is answered in a moment. Area and well folders and well files may be symbolic links to folders
// and files inside the data folder. Shared by talvex2-unpack --wells and the desktop program's tree.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class WellFileIndex;

// Bytes read at the end of a well file that the index does not vouch for; as long as they hold no
// record (long text values end the file), twice as many, up to k_freshness_most_bytes.
constexpr std::int64_t k_freshness_tail_bytes = 60 << 10;
constexpr std::int64_t k_freshness_most_bytes = 1 << 20;
// A well that has sent nothing for longer than this is quiet, unless the settings say otherwise.
constexpr std::uint32_t k_default_quiet_minutes = 120;

// The newest record time of the realtime data files (".realtim", ".realdep", ".reallag", ".rtm") of
// the well folder ("<data folder><area>/<well>/"); none when they hold no record or there are none.
std::optional<std::uint32_t> newest_record_of_well(const std::string& well_folder,
                                                   const WellFileIndex& index);

struct WellFreshness {
    std::string area; // folder names
    std::string well;
    std::optional<std::uint32_t> newest; // record time, in the program's calendar
    bool quiet = false;
    std::uint32_t age = 0; // seconds from newest to now; 0 when newest is none or not before now
};

// Whether a well whose newest record is newest is quiet at now: no record at all, or one older than
// quiet_minutes.
bool is_quiet(std::optional<std::uint32_t> newest, std::uint32_t now, std::uint32_t quiet_minutes);

// Every well of the data folder ("<data folder><area>/<well>/"), quiet wells first, the longest quiet
// first, then the others from the least recent; wells of equal time by area and well name in natural
// order (numbers by value).
std::vector<WellFreshness> wells_by_freshness(const std::string& data_folder, const WellFileIndex& index,
                                              std::uint32_t now, std::uint32_t quiet_minutes);

// How long ago, for people: "45 с", "12 мин", "3 ч 05 мин", "2 сут 4 ч".
std::string age_text(std::uint32_t seconds);

// "quiet_minutes" of section "options" of the settings file; the default when it is missing or not a
// whole number above 0.
std::uint32_t quiet_minutes_setting(const std::string& settings_file);
