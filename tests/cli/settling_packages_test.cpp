// The watcher's bookkeeping of arriving packages, driven by a hand-moved clock and a table of file
// states in place of the disk.

#include "cli/settling_packages.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using namespace std::chrono_literals;
using Clock = SettlingPackages::Clock;
using Paths = std::vector<std::string>;

struct Fixture {
    std::map<std::string, PackageState> disk;
    std::set<std::string> later; // packages whose looks are answered later, as those on a share
    Clock::time_point start{};
    SettlingPackages settling{10s, [this](const std::string& path) -> PackageLook {
                                  if (later.contains(path))
                                      return PackageLook::asked();
                                  const auto file = disk.find(path);
                                  return file == disk.end() ? std::optional<PackageState>()
                                                            : std::optional(file->second);
                              }};

    Paths take_ready() {
        Paths paths;
        for (const auto& [path, state] : settling.take_ready())
            paths.push_back(path);
        return paths;
    }
    Paths ready_at(Clock::duration since_start) {
        settling.check(start + since_start);
        return take_ready();
    }
};

TEST(SettlingPackages, PackageUnchangedForTheSettleTimeBecomesReadyOnceAndNotBefore) {
    Fixture f;
    f.disk["in/a.zreg"] = {100, 1};
    f.settling.noticed("in/a.zreg", f.start);
    EXPECT_EQ(f.settling.next_check(), f.start + 10s);
    EXPECT_EQ(f.ready_at(9999ms), Paths{});
    EXPECT_EQ(f.ready_at(10s), Paths{"in/a.zreg"});
    EXPECT_EQ(f.ready_at(30s), Paths{});
    EXPECT_EQ(f.settling.next_check(), std::nullopt);
}

// A writer that reopens the package, one that keeps writing without closing it, and one that
// replaces it with a file of the same size: each waits the whole settle time after the last change.
TEST(SettlingPackages, ChangeOrNewCloseWithinTheSettleTimeStartsTheWaitAgain) {
    const struct {
        const char* what;
        bool noticed_again; // a close event at 6 s
        PackageState at_6s;
    } cases[] = {
        {"closed again after more data", true, {200, 2}},
        {"grown without a close event", false, {200, 2}},
        {"rewritten at the same size", false, {100, 2}},
        {"closed again unchanged", true, {100, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.disk["a.zreg"] = {100, 1};
        f.settling.noticed("a.zreg", f.start);
        f.disk["a.zreg"] = c.at_6s;
        if (c.noticed_again)
            f.settling.noticed("a.zreg", f.start + 6s);
        const auto ready_after = c.noticed_again ? 16s : 20s; // the change is seen at the check at 10 s
        EXPECT_EQ(f.ready_at(10s), Paths{});
        EXPECT_EQ(f.ready_at(ready_after - 1ms), Paths{});
        EXPECT_EQ(f.ready_at(ready_after), Paths{"a.zreg"});
    }
}

TEST(SettlingPackages, ReadyPackageWrittenAgainLeavesTheReadyListAndGonePackageIsForgotten) {
    Fixture f;
    f.disk["a.zreg"] = {1, 1};
    f.disk["b.zreg"] = {1, 1};
    f.disk["c.zreg"] = {1, 1};
    for (const char* name : {"c.zreg", "a.zreg", "b.zreg"})
        f.settling.noticed(name, f.start);
    f.settling.check(f.start + 10s);
    f.disk["b.zreg"] = {2, 2};
    f.settling.noticed("b.zreg", f.start + 11s);
    f.disk.erase("c.zreg");
    f.settling.noticed("c.zreg", f.start + 11s);
    EXPECT_EQ(f.take_ready(), (Paths{"a.zreg"}));
    EXPECT_EQ(f.settling.next_check(), f.start + 21s);

    f.disk.erase("b.zreg");
    // The watcher forgets what it knew of a package that went while it settled.
    EXPECT_EQ(f.settling.check(f.start + 21s), Paths{"b.zreg"});
    EXPECT_EQ(f.take_ready(), Paths{});
    EXPECT_EQ(f.settling.next_check(), std::nullopt);
}

TEST(SettlingPackages, ReadyPackagesComeSortedAndNextCheckIsTheEarliestDue) {
    Fixture f;
    for (const char* name : {"z/1.zreg", "a/2.rar", "m/3.7z_reg"})
        f.disk[name] = {1, 1};
    f.settling.noticed("z/1.zreg", f.start);
    f.settling.noticed("a/2.rar", f.start + 3s);
    f.settling.noticed("m/3.7z_reg", f.start + 1s);
    EXPECT_EQ(f.settling.next_check(), f.start + 10s);
    EXPECT_EQ(f.ready_at(10s), Paths{"z/1.zreg"});
    EXPECT_EQ(f.settling.next_check(), f.start + 11s);
    EXPECT_EQ(f.ready_at(13s), (Paths{"a/2.rar", "m/3.7z_reg"}));
}

// A package on a share: each look is asked for and waits for its answer, the settle time counted from
// the answer; the ready package comes with the state it kept.
TEST(SettlingPackages, PackageLookedAtLaterWaitsForEachAnswer) {
    Fixture f;
    const std::string a = "share/a.zreg";
    f.later.insert(a);
    f.settling.noticed(a, f.start);
    EXPECT_EQ(f.settling.next_check(), std::nullopt);
    EXPECT_FALSE(f.settling.answered("share/b.zreg", PackageState{1, 1}, f.start)); // never asked for
    EXPECT_FALSE(f.settling.answered(a, PackageState{100, 1}, f.start + 2s));
    EXPECT_EQ(f.settling.next_check(), f.start + 12s);
    EXPECT_EQ(f.ready_at(12s), Paths{}); // asked again
    EXPECT_EQ(f.settling.next_check(), std::nullopt);
    EXPECT_FALSE(f.settling.answered(a, PackageState{100, 1}, f.start + 13s));
    EXPECT_EQ(f.settling.take_ready(), (std::map<std::string, PackageState>{{a, {100, 1}}}));

    // Changed meanwhile: it waits the settle time from that answer; gone: it is forgotten and told.
    f.settling.noticed(a, f.start + 20s);
    EXPECT_FALSE(f.settling.answered(a, PackageState{100, 1}, f.start + 20s));
    EXPECT_EQ(f.ready_at(30s), Paths{});
    EXPECT_FALSE(f.settling.answered(a, PackageState{200, 2}, f.start + 31s));
    EXPECT_EQ(f.settling.next_check(), f.start + 41s);
    EXPECT_EQ(f.ready_at(41s), Paths{});
    EXPECT_TRUE(f.settling.answered(a, std::nullopt, f.start + 42s));
    EXPECT_EQ(f.settling.next_check(), std::nullopt);
    EXPECT_FALSE(f.settling.answered(a, PackageState{200, 2}, f.start + 43s));
    EXPECT_EQ(f.take_ready(), Paths{});
}

TEST(SettlingPackages, PackageNamesAreThoseTheScanTakes) {
    const std::pair<const char*, bool> names[] = {
        {"a.zreg", true},     {"A.ZREG", true},    {"b.rar", true},        {"c.7z_reg", true},
        {"d.Compr_RT", true}, {".a.zreg", false},  {"a.zreg.part", false}, {"a.zip", false},
        {"zreg", false},      {"a.realtim", false}};
    for (const auto& [name, package] : names)
        EXPECT_EQ(is_package_name(name), package) << name;
}

} // namespace
