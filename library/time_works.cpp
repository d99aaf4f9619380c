/*
 * Converts between calendar fields and the program's unsigned second count: day_number fixes the
 * day index and to_seconds multiplies it out, while split_seconds walks back from the count by
 * subtracting whole years and then whole months. The text forms come either from split_seconds
 * (format_date_time, iso_date_time) or from the C library's own local or UTC breakdown of a
 * system-clock moment (local_clock_text, utc_clock_text). local_time_seconds joins the two: it
 * takes the system clock's local fields and turns them into the program's count.
 */
#include "library/time_works.h"

#include <cstdio>

#include <array>
#include <cstdint>
#include <ctime>

namespace lib {

namespace {

constexpr std::int64_t k_day = 86400;

bool is_leap(int year) {
    return year % 4 == 0;
}

int month_length(int month, int year) {
    static constexpr std::array<int, 12> lengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Callers keep month within 1 to 12 before calling, since it indexes the table directly.
    return month == 2 && is_leap(year) ? 29 : lengths[month - 1];
}

constexpr std::array<const char*, 12> k_month_names = {
    "января", "февраля", "марта",    "апреля",  "мая",    "июня",
    "июля",   "августа", "сентября", "октября", "ноября", "декабря",
};

// Days since 31 December 1969 (day 0); the formula holds for 1969 as well.
std::int64_t day_number(int year, int month, int day) {
    // (year - 1968) / 4 counts the leap days from 1968 through the given year itself; the year's
    // own 29 February is taken back below because the month loop adds it. 1 March 1972: 730 + 1 -
    // 1 + 31 + 29 + 1 = 791.
    std::int64_t days = std::int64_t{year - 1970} * 365 + (year - 1968) / 4;
    if (is_leap(year))
        --days;
    for (int m = 1; m < month && m <= 12; ++m)
        days += month_length(m, year);
    return days + day;
}

std::tm local_parts(std::int64_t unix_seconds) {
    const std::time_t time = unix_seconds;
    std::tm parts{};
    localtime_r(&time, &parts);
    return parts;
}

std::string clock_text(const std::tm& parts, const char* format) {
    // The formats used here give at most 20 characters for a four-digit year.
    char text[32];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

} // namespace

std::uint32_t to_seconds(int year, int month, int day, int hour, int minute, int second) {
    return static_cast<std::uint32_t>(day_number(year, month, day) * k_day + hour * 3600 + minute * 60 +
                                      second);
}

std::optional<std::uint32_t> checked_to_seconds(int year, int month, int day, int hour, int minute,
                                                int second) {
    if (year < 1969 || year > 2106 || month < 1 || month > 12 || day < 1 || day > month_length(month, year) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    // Computed in 64 bits so that a moment after 5 February 2106 06:28:15 shows up above
    // 0xFFFFFFFF and is refused.
    const std::int64_t value = day_number(year, month, day) * k_day + hour * 3600 + minute * 60 + second;
    if (value < 0 || value > std::int64_t{0xFFFFFFFF})
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::uint32_t local_time_seconds() {
    const std::tm local = local_parts(std::time(nullptr));
    return to_seconds(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                      local.tm_sec);
}

CalendarTime split_seconds(std::uint32_t value) {
    CalendarTime t;
    t.second = static_cast<int>(value % 60);
    t.minute = static_cast<int>(value / 60 % 60);
    value -= value % 3600;
    t.hour = static_cast<int>(value / 3600 % 24);
    // Day 0 is the last day of 1969, which is no leap year.
    std::int64_t days = value / k_day + 365;
    t.year = 1969;
    // A year is left only while more days remain than it has, so the last day of a year stays in
    // it: value 0 gives 365 days, which stays in 1969 and ends as 31 December.
    while (days - (is_leap(t.year) ? 366 : 365) > 0)
        days -= is_leap(t.year++) ? 366 : 365;
    t.month = 1;
    while (t.month < 12 && days - month_length(t.month, t.year) > 0)
        days -= month_length(t.month++, t.year);
    t.day = static_cast<int>(days);
    return t;
}

std::string format_date_time(std::uint32_t value) {
    if (value < 10)
        return "---------------";
    const CalendarTime t = split_seconds(value);
    return std::to_string(t.day) + " " + k_month_names[t.month - 1] + " " + std::to_string(t.year) + "г. " +
           std::to_string(t.hour) + (t.minute < 10 ? ":0" : ":") + std::to_string(t.minute);
}

std::string timestamped(std::string_view text) {
    return format_date_time(local_time_seconds()) + " \t " + std::string(text);
}

std::string local_clock_text(std::int64_t unix_seconds) {
    return clock_text(local_parts(unix_seconds), "%d.%m.%Y %H:%M:%S");
}

std::string iso_date_time(std::uint32_t value) {
    const auto t = split_seconds(value);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

std::string utc_clock_text(std::int64_t unix_seconds) {
    const std::time_t time = unix_seconds;
    std::tm parts{};
    gmtime_r(&time, &parts);
    return clock_text(parts, "%Y-%m-%dT%H:%M:%SZ");
}

} // namespace lib
