// When failed packages are tried again, driven by a hand-moved clock.

#include "cli/retry_schedule.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = RetrySchedule::Clock;
using Paths = std::vector<std::string>;

constexpr PackageState k_state{100, 1};

// Each failure of a package in a row doubles the delay, from a minute up to an hour and no further;
// the package is handed out once its delay is over, and not again until its try has an outcome.
TEST(RetrySchedule, DelayDoublesFromTheFirstUpToTheLongest) {
    RetrySchedule retries(1min, 1h);
    const Clock::duration expected[] = {1min, 2min, 4min, 8min, 16min, 32min, 1h, 1h, 1h};
    Clock::time_point now{};
    for (const auto delay : expected) {
        SCOPED_TRACE(std::chrono::duration_cast<std::chrono::minutes>(delay).count());
        EXPECT_EQ(retries.failed("in/a.zreg", "disk full", false, k_state, now), delay);
        EXPECT_EQ(retries.next_due(), now + delay);
        EXPECT_EQ(retries.take_due(now + delay - 1ms), Paths{});
        EXPECT_EQ(retries.take_due(now + delay), Paths{"in/a.zreg"});
        EXPECT_EQ(retries.take_due(now + 2 * delay), Paths{}); // its try is under way
        EXPECT_EQ(retries.next_due(), std::nullopt);
        now += delay;
    }
    EXPECT_EQ(retries.packages().at("in/a.zreg").failures, 9);
    retries.succeeded("in/a.zreg");
    EXPECT_TRUE(retries.packages().empty());
    // A package failing again after it went in starts from the first delay.
    EXPECT_EQ(retries.failed("in/a.zreg", "disk full", false, k_state, now), 1min);
}

// A damaged package is never due; it is left out of runs while it stays as it was when it failed.
TEST(RetrySchedule, DamagedPackageWaitsForAChangeNotForATime) {
    RetrySchedule retries(1min, 1h);
    EXPECT_EQ(retries.failed("in/bad.zreg", "damaged", true, k_state, Clock::time_point{}), std::nullopt);
    EXPECT_EQ(retries.failed("in/full.zreg", "disk full", false, k_state, Clock::time_point{}), 1min);
    EXPECT_EQ(retries.next_due(), Clock::time_point{} + 1min);
    EXPECT_EQ(retries.take_due(Clock::time_point{} + 100h), Paths{"in/full.zreg"});

    EXPECT_TRUE(retries.damaged_and_unchanged("in/bad.zreg", k_state));
    EXPECT_FALSE(retries.damaged_and_unchanged("in/bad.zreg", PackageState{101, 1}));
    EXPECT_FALSE(retries.damaged_and_unchanged("in/bad.zreg", PackageState{100, 2}));
    EXPECT_FALSE(retries.damaged_and_unchanged("in/bad.zreg", std::nullopt));
    EXPECT_FALSE(retries.damaged_and_unchanged("in/full.zreg", k_state)); // its cause may pass
    EXPECT_FALSE(retries.damaged_and_unchanged("in/other.zreg", k_state));

    // Changed and damaged still: it counts as a failure in a row, and waits for the next change.
    EXPECT_EQ(retries.failed("in/bad.zreg", "damaged again", true, PackageState{101, 1}, Clock::time_point{}),
              std::nullopt);
    EXPECT_EQ(retries.packages().at("in/bad.zreg").failures, 2);
    EXPECT_EQ(retries.packages().at("in/bad.zreg").reason, "damaged again");
    EXPECT_TRUE(retries.damaged_and_unchanged("in/bad.zreg", PackageState{101, 1}));
}

} // namespace
