#pragma once

// The program's calendar: local date and time as one unsigned count of seconds, in which
// 1 January 1970 00:00:00 is 86400 (day 1) and every year divisible by 4 is a leap year, 2100 too.
// Values below 86400 are day 0, 31 December 1969; 4294967295 is 5 February 2106 06:28:15.
// Log lines carry these time stamps.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lib {

struct CalendarTime {
    int year = 0;
    int month = 0; // 1 to 12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

std::uint32_t to_seconds(int year, int month, int day, int hour, int minute, int second);

// to_seconds of a moment the calendar has and a time value can hold; nothing for an impossible date
// or time (30 February, 29 February of a year not divisible by 4, 24:00) or one outside
// 31 December 1969 00:00:00 .. 5 February 2106 06:28:15.
std::optional<std::uint32_t> checked_to_seconds(int year, int month, int day, int hour, int minute,
                                                int second);

// The local time of the system clock.
std::uint32_t local_time_seconds();

CalendarTime split_seconds(std::uint32_t value);

// "20 ноября 2008г. 9:05" (UTF-8); a value below 10 gives 15 hyphens.
std::string format_date_time(std::uint32_t value);

// "2008-11-20 09:05:30", the form of the exports and of the command line's reports.
std::string iso_date_time(std::uint32_t value);

// A line of a run's report as the desktop's log and the watcher's output show it: the local time
// now, then the text ("20 ноября 2008г. 9:32 \t <text>").
std::string timestamped(std::string_view text);

// A moment of the system clock (seconds since 1 January 1970 00:00:00 UTC) as local time,
// "06.12.2025 09:45:00".
std::string local_clock_text(std::int64_t unix_seconds);

// A moment of the system clock in UTC as ISO 8601 writes it, "2025-12-06T06:45:00Z".
std::string utc_clock_text(std::int64_t unix_seconds);

} // namespace lib
