/*
 * Tests for the calendar helpers, which count seconds in an unsigned 32-bit value with 1 January
 * 1970 at 86400, one day after the usual Unix count, so value 0 is 31 December 1969. to_seconds
 * and checked_to_seconds build a value from date parts, split_seconds takes it apart, and
 * format_date_time, local_clock_text, utc_clock_text and timestamped turn moments into text. The
 * tests check these functions against each other, against gmtime_r and localtime_r, and against
 * fixed texts; they also show every year divisible by four, 2100 included, treated as leap.
 */
#include "library/time_works.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

namespace {

void expect_parts(std::uint32_t value, int year, int month, int day, int hour, int minute, int second) {
    // Splits the value and compares each part, printing the value with any mismatch.
    const lib::CalendarTime t = lib::split_seconds(value);
    EXPECT_EQ(t.year, year) << value;
    EXPECT_EQ(t.month, month) << value;
    EXPECT_EQ(t.day, day) << value;
    EXPECT_EQ(t.hour, hour) << value;
    EXPECT_EQ(t.minute, minute) << value;
    EXPECT_EQ(t.second, second) << value;
}

TEST(Calendar, FirstDayOf1970IsDayOne) {
    // 86400 = 24 * 3600: 1970-01-01 begins one whole day after value 0.
    EXPECT_EQ(lib::to_seconds(1970, 1, 1, 0, 0, 0), 86400u);
    expect_parts(86400, 1970, 1, 1, 0, 0, 0);
    EXPECT_EQ(lib::format_date_time(86400), "1 января 1970г. 0:00");
}

TEST(Calendar, KnownMomentAndItsText) {
    // 1227259972 - 86400 = 1227173572, the usual count for the same moment.
    EXPECT_EQ(lib::to_seconds(2008, 11, 20, 9, 32, 52), 1227259972u);
    expect_parts(1227259972, 2008, 11, 20, 9, 32, 52);
    EXPECT_EQ(lib::format_date_time(1227259972), "20 ноября 2008г. 9:32");
    // Minutes are padded to two digits; hours are not.
    EXPECT_EQ(lib::format_date_time(lib::to_seconds(2008, 11, 20, 9, 5, 0)), "20 ноября 2008г. 9:05");
    EXPECT_EQ(lib::format_date_time(lib::to_seconds(1999, 5, 3, 23, 59, 59)), "3 мая 1999г. 23:59");
}

TEST(Calendar, EveryYearDivisibleByFourIsLeap) {
    // 2100 is not a leap year in the Gregorian calendar, but here 29 February 2100 exists.
    const std::uint32_t leap_day = lib::to_seconds(2100, 2, 29, 12, 30, 15);
    expect_parts(leap_day, 2100, 2, 29, 12, 30, 15);
    // The next day starts exactly 86400 later, so no day is skipped.
    EXPECT_EQ(lib::to_seconds(2100, 3, 1, 12, 30, 15) - leap_day, 86400u);
    expect_parts(lib::to_seconds(2100, 12, 31, 23, 59, 59), 2100, 12, 31, 23, 59, 59);
    expect_parts(lib::to_seconds(2008, 12, 31, 0, 0, 0), 2008, 12, 31, 0, 0, 0);
    expect_parts(lib::to_seconds(2009, 1, 1, 0, 0, 0), 2009, 1, 1, 0, 0, 0);
}

TEST(Calendar, ValuesBelowTenFormatAsHyphens) {
    for (std::uint32_t value = 0; value < 10; ++value)
        EXPECT_EQ(lib::format_date_time(value), "---------------") << value;
    EXPECT_EQ(lib::format_date_time(10), "31 декабря 1969г. 0:00");
}

// Every value is a date: the day before day 1 is the last of 1969, and the largest value lies in 2106.
TEST(Calendar, EveryValueSplitsIntoARealDate) {
    expect_parts(0, 1969, 12, 31, 0, 0, 0);
    expect_parts(86399, 1969, 12, 31, 23, 59, 59);
    expect_parts(86400, 1970, 1, 1, 0, 0, 0);
    // The largest uint32 value, 4294967295, lands on 5 February 2106.
    expect_parts(4294967295u, 2106, 2, 5, 6, 28, 15);
    expect_parts(lib::to_seconds(2100, 2, 28, 0, 0, 0), 2100, 2, 28, 0, 0, 0);
    expect_parts(lib::to_seconds(2100, 3, 1, 0, 0, 0), 2100, 3, 1, 0, 0, 0);
    // The step of 97 days plus 3607 seconds varies day, hour, minute and second from sample to
    // sample; a 64-bit counter keeps the loop from wrapping at the top value.
    for (std::uint64_t value = 0; value <= 4294967295u; value += 86400 * 97 + 3607) {
        const auto t = lib::split_seconds(static_cast<std::uint32_t>(value));
        // Round trip: checked_to_seconds gives each value back, so split_seconds never yields a
        // date it would refuse.
        ASSERT_EQ(lib::checked_to_seconds(t.year, t.month, t.day, t.hour, t.minute, t.second), value);
    }
}

TEST(Calendar, CheckedConversionRefusesWhatTheCalendarLacks) {
    const struct {
        int year, month, day, hour, minute, second;
        std::optional<std::uint32_t> value;
    } cases[] = {
        {1969, 12, 31, 0, 0, 0, 0u},
        {1970, 1, 1, 0, 0, 0, 86400u},
        {2106, 2, 5, 6, 28, 15, 4294967295u},
        {2106, 2, 5, 6, 28, 16, std::nullopt},
        {2100, 2, 29, 0, 0, 0, lib::to_seconds(2100, 2, 29, 0, 0, 0)},
        {2026, 2, 29, 0, 0, 0, std::nullopt},
        {2026, 2, 30, 0, 0, 0, std::nullopt},
        {2026, 4, 31, 0, 0, 0, std::nullopt},
        {2026, 13, 1, 0, 0, 0, std::nullopt},
        {2026, 0, 1, 0, 0, 0, std::nullopt},
        {2026, 1, 0, 0, 0, 0, std::nullopt},
        {2026, 1, 1, 24, 0, 0, std::nullopt},
        {2026, 1, 1, 0, 60, 0, std::nullopt},
        {2026, 1, 1, 0, 0, 60, std::nullopt},
        {2026, 1, 1, -1, 0, 0, std::nullopt},
        {1969, 12, 30, 23, 59, 59, std::nullopt},
    };
    // nullopt marks dates past the top value or before value 0, days the month lacks and any part
    // out of range; 29 February is refused in 2026 but accepted in 2100.
    for (const auto& c : cases)
        EXPECT_EQ(lib::checked_to_seconds(c.year, c.month, c.day, c.hour, c.minute, c.second), c.value)
            << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":"
            << c.second;
}

// Between 1970 and 2099 the calendar agrees with the usual count of seconds, one day later.
TEST(Calendar, AgreesWithUsualCountShiftedByOneDay) {
    // 4102444800 is 2100-01-01 in the usual count, as utc_clock_text shows below, so the loop
    // stops before the year where the two calendars differ; a step of 7654321 seconds is about
    // 88.6 days.
    for (std::time_t usual = 0; usual < 4102444800; usual += 7654321) {
        std::tm parts{};
        gmtime_r(&usual, &parts);
        const std::uint32_t value = lib::to_seconds(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                                                    parts.tm_hour, parts.tm_min, parts.tm_sec);
        // usual + 86400 still fits in 32 bits for every sample before 2100.
        ASSERT_EQ(value, static_cast<std::uint32_t>(usual + 86400)) << usual;
        expect_parts(value, parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                     parts.tm_min, parts.tm_sec);
    }
}

TEST(Calendar, LocalTimeIsTheSystemClockInLocalTime) {
    const std::time_t before = std::time(nullptr);
    const std::uint32_t value = lib::local_time_seconds();
    const std::time_t after = std::time(nullptr);
    std::tm local{};
    localtime_r(&before, &local);
    // tm_gmtoff is the local offset east of UTC in seconds; adding 86400 turns the usual count
    // into this calendar's.
    const auto offset = static_cast<std::int64_t>(local.tm_gmtoff) + 86400;
    EXPECT_GE(std::int64_t{value}, before + offset);
    // The value must lie between the two readings, with one second of slack.
    EXPECT_LE(std::int64_t{value}, after + offset + 1);
}

// The calendar value of a moment as local_clock_text writes it.
std::string clock_text_of(std::uint32_t value) {
    // Splits the value and prints it as day.month.year hours:minutes:seconds, every field
    // zero-padded.
    const auto t = lib::split_seconds(value);
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour,
                  t.minute, t.second);
    return text;
}

TEST(ClockTexts, LocalTextAndReportStampAreTheLocalTimeOfTheMoment) {
    const std::uint32_t before = lib::local_time_seconds();
    const auto local = lib::local_clock_text(std::time(nullptr));
    const auto stamped = lib::timestamped("Распаковка: файл \"p.zreg\"");
    const std::uint32_t after = lib::local_time_seconds();
    // The clock may tick between calls, so either the earlier or the later reading is accepted.
    EXPECT_TRUE(local == clock_text_of(before) || local == clock_text_of(after)) << local;
    // timestamped puts format_date_time of the current local time, then a blank, a tab and a
    // blank, before the message.
    EXPECT_TRUE(stamped == lib::format_date_time(before) + " \t Распаковка: файл \"p.zreg\"" ||
                stamped == lib::format_date_time(after) + " \t Распаковка: файл \"p.zreg\"")
        << stamped;
}

TEST(ClockTexts, UtcTextIsIso8601WhateverTheLocalZone) {
    // These are usual Unix seconds, not the shifted calendar; 951782400 falls on the leap day
    // 2000-02-29.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {1764999900, "2025-12-06T05:45:00Z"},
        {4102444800, "2100-01-01T00:00:00Z"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(lib::utc_clock_text(seconds), text) << seconds;
}

} // namespace
