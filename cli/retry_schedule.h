#pragma once

// The packages whose last run failed, and when each is tried again. A package that failed for a
// cause that may pass (a full disk, a locked well, the archiver's time limit, a share that went
// away) is tried again after a delay that doubles from the first to the longest; a damaged one is
// tried again only once it has changed. Plain bookkeeping: the clock is handed in.

#include "cli/settling_packages.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

class RetrySchedule {
public:
    using Clock = std::chrono::steady_clock;

    struct Failed {
        std::string reason;
        bool final = false;                // damaged: waits for a change, not for a time
        int failures = 0;                  // in a row
        std::optional<PackageState> state; // of the package when it failed
        Clock::time_point due{};           // the next try of a failure that may pass
        bool trying = false;               // handed out for its try, its outcome not yet known
    };

    RetrySchedule(Clock::duration first_delay, Clock::duration longest_delay);

    // Records a failure of the package in state; returns the delay until its next try, nothing for a
    // damaged package.
    std::optional<Clock::duration> failed(const std::string& package, const std::string& reason, bool final,
                                          std::optional<PackageState> state, Clock::time_point now);
    void succeeded(const std::string& package);
    void forget(const std::string& package) { failed_packages.erase(package); }

    // A damaged package not changed since it failed: a run would only fail on it again.
    bool damaged_and_unchanged(const std::string& package, const std::optional<PackageState>& state) const;

    // The packages whose next try is due; they stay listed, with their last failure, until the
    // outcome of the try is recorded.
    std::vector<std::string> take_due(Clock::time_point now);

    // When take_due has something next; nothing while no try waits.
    std::optional<Clock::time_point> next_due() const;

    const std::map<std::string, Failed>& packages() const { return failed_packages; }

private:
    Clock::duration delay_after(int failures) const;

    Clock::duration first_delay;
    Clock::duration longest_delay;
    std::map<std::string, Failed> failed_packages;
};
