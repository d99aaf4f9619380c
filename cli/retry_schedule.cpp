/*
 * Keeps each package's last failure and when it may be tried again. failed records a failure,
 * take_due hands out due packages and marks them trying, and succeeded, forget or another failed
 * closes the try. take_due and next_due skip damaged and trying entries, so a package is handed
 * out once per try.
 */
#include "cli/retry_schedule.h"

#include <algorithm>

RetrySchedule::RetrySchedule(Clock::duration first_delay, Clock::duration longest_delay)
    : first_delay(first_delay), longest_delay(std::max(first_delay, longest_delay)) {}

std::optional<RetrySchedule::Clock::duration> RetrySchedule::failed(const std::string& package,
                                                                    const std::string& reason, bool final,
                                                                    std::optional<PackageState> state,
                                                                    Clock::time_point now) {
    auto& entry = failed_packages[package];
    entry.reason = reason;
    entry.final = final;
    entry.state = state;
    entry.trying = false;
    // Counts failures in a row, because only succeeded and forget erase the entry; damaged
    // failures count too.
    ++entry.failures;
    if (final)
        return std::nullopt;
    const auto delay = delay_after(entry.failures);
    entry.due = now + delay;
    return delay;
}

void RetrySchedule::succeeded(const std::string& package) {
    failed_packages.erase(package);
}

bool RetrySchedule::damaged_and_unchanged(const std::string& package,
                                          const std::optional<PackageState>& state) const {
    const auto entry = failed_packages.find(package);
    // Only a damaged entry can match; a state of nothing matches a recorded state of nothing.
    return entry != failed_packages.end() && entry->second.final && entry->second.state == state;
}

std::vector<std::string> RetrySchedule::take_due(Clock::time_point now) {
    std::vector<std::string> due;
    for (auto& [package, entry] : failed_packages) {
        if (entry.final || entry.trying || entry.due > now)
            continue;
        entry.trying = true;
        due.push_back(package);
    }
    return due;
}

std::optional<RetrySchedule::Clock::time_point> RetrySchedule::next_due() const {
    std::optional<Clock::time_point> next;
    for (const auto& [package, entry] : failed_packages)
        if (!entry.final && !entry.trying && (!next || entry.due < *next))
            next = entry.due;
    return next;
}

// The first delay after one failure, doubled for each further one, up to the longest.
RetrySchedule::Clock::duration RetrySchedule::delay_after(int failures) const {
    auto delay = first_delay;
    // Example: first 60 s, longest 3600 s, four failures gives 60, 120, 240, 480 s; the loop stops
    // once the cap is reached, so a high count cannot overflow the duration.
    for (int i = 1; i < failures && delay < longest_delay; ++i)
        delay *= 2;
    // Clamps the last doubling, e.g. 3840 s becomes 3600 s.
    return std::min(delay, longest_delay);
}
