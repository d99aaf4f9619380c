/*
 * Turns an export request into an ExportSelection by matching the asked keys against the file's
 * parameter table, and parses the texts giving the range's time bounds. Keys are converted to
 * Windows-1251 and compared ignoring case; times are either plain seconds or a date and time
 * checked by the calendar.
 */
#include "export/export_selection.h"

#include "library/encoding.h"
#include "library/time_works.h"

#include <charconv>
#include <stdexcept>

ExportSelection select_for_export(const FileStorage& storage, const std::vector<std::string>& keys,
                                  ExportRange range) {
    ExportSelection selection;
    // No keys takes every parameter in storage order; given keys keep their own order, and a key
    // asked twice is taken twice.
    if (keys.empty()) {
        for (std::int32_t p = 0; p < storage.param_count(); ++p)
            selection.params.push_back(p);
    }
    for (const auto& key : keys) {
        const auto wanted = lib::utf8_to_cp1251(key);
        std::int32_t found = -1;
        // The first match ends the search, so of two keys differing only in case the earlier
        // parameter is taken.
        for (std::int32_t p = 0; p < storage.param_count() && found < 0; ++p) {
            if (lib::cp1251_iequals(storage.param(p).key, wanted))
                found = p;
        }
        if (found < 0)
            throw std::invalid_argument("в файле нет параметра " + key);
        selection.params.push_back(found);
    }
    selection.range = range;
    return selection;
}

namespace {

// Reads a whole number of exactly `digits` digits (any count when 0) at text's start.
std::optional<int> take_number(std::string_view& text, std::size_t digits) {
    // Counts the whole run of leading digits, so a longer run fails rather than being cut: "20261"
    // is not a 4-digit year.
    std::size_t length = 0;
    while (length < text.size() && text[length] >= '0' && text[length] <= '9')
        ++length;
    if (length == 0 || (digits != 0 && length != digits))
        return std::nullopt;
    int value = 0;
    // Every caller here asks for 2 or 4 digits, which always fit an int.
    std::from_chars(text.data(), text.data() + length, value);
    text.remove_prefix(length);
    return value;
}

bool take_char(std::string_view& text, std::string_view allowed) {
    if (text.empty() || allowed.find(text.front()) == std::string_view::npos)
        return false;
    text.remove_prefix(1);
    return true;
}

} // namespace

std::optional<std::uint32_t> parse_export_time(std::string_view text) {
    // Without a dash the whole text must be a count of seconds: "1765432100" parses, while "12x"
    // and the empty text do not.
    if (text.find('-') == std::string_view::npos) {
        std::uint32_t seconds = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (error != std::errc() || end != text.data() + text.size() || text.empty())
            return std::nullopt;
        return seconds;
    }
    // A part that is missing reads as 0 or -1, which the calendar refuses.
    const int year = take_number(text, 4).value_or(0);
    const int month = take_char(text, "-") ? take_number(text, 2).value_or(0) : 0;
    const int day = take_char(text, "-") ? take_number(text, 2).value_or(0) : 0;
    int hour = 0, minute = 0, second = 0;
    // A blank or 'T' starts the time of day; without one the time is midnight.
    if (take_char(text, " T")) {
        hour = take_number(text, 2).value_or(-1);
        // A time of day needs hours and minutes: a text ending after the hour leaves minute at -1.
        minute = take_char(text, ":") ? take_number(text, 2).value_or(-1) : -1;
        if (take_char(text, ":"))
            second = take_number(text, 2).value_or(-1);
    }
    // Anything left over, such as a fraction of a second or a zone, rejects the text.
    if (!text.empty())
        return std::nullopt;
    return lib::checked_to_seconds(year, month, day, hour, minute, second);
}
