/*
 * Checks that load_settings fills a CONFIGURATION from an ini file and that PackageLimits turns
 * those settings into byte limits. Section and key names match in any case, and keys outside the
 * options section are ignored. Missing keys, a missing file and values that are no number keep the
 * values held before loading. Folders gain a trailing slash. unpack_limit is the ratio times the
 * package size, clamped between floor and ceiling, where 0 switches a bound off and overflow
 * saturates.
 */
#include "pipeline/configuration.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

TEST(Configuration, ReadsOptionsInAnyCaseAndKeepsDefaultsForWhatIsMissing) {
    TempFolder folder;
    // The to_path under RecMainForm must not be read, so to_path keeps the value given before
    // loading, while FROM_PATH under Options is read despite its case.
    write_file(folder / "talvex2.ini", "[RecMainForm]\nto_path=/wrong/\n[Options]\nFROM_PATH=/data/in/\n");
    CONFIGURATION configuration{"/home/u/gtidata/", ""};
    load_settings(folder / "talvex2.ini", configuration);
    EXPECT_EQ(configuration.to_path, "/home/u/gtidata/");
    EXPECT_EQ(configuration.from_path, "/data/in/");

    // Loading from a file that does not exist changes nothing already set.
    load_settings(folder / "missing.ini", configuration);
    EXPECT_EQ(configuration.from_path, "/data/in/");
}

// A folder written by hand without its '/' would otherwise file an area beside the data folder
// ("data" + "Северная" giving "dataСеверная").
TEST(Configuration, FoldersWrittenWithoutTrailingSlashGetItWhenLoaded) {
    TempFolder folder;
    write_file(folder / "talvex2.ini", "[options]\nto_path=/srv/data\nfrom_path=/srv/in\n");
    CONFIGURATION configuration = default_configuration();
    load_settings(folder / "talvex2.ini", configuration);
    EXPECT_EQ(configuration.to_path, "/srv/data/");
    EXPECT_EQ(configuration.from_path, "/srv/in/");
}

TEST(Configuration, ReadsThePackageLimitsAndKeepsDefaultsForValuesThatAreNoNumber) {
    TempFolder folder;
    // An empty value, one with trailing letters ("1x") and a negative one each count as no number
    // and leave the default.
    write_file(folder / "talvex2.ini", "[options]\nUnpack_Ratio=50\nunpack_min_mb=\nunpack_max_mb=1x\n"
                                       "free_space_margin_mb=64\narchiver_timeout_s=-5\n");
    CONFIGURATION configuration = default_configuration();
    load_settings(folder / "talvex2.ini", configuration);
    const PackageLimits defaults;
    EXPECT_EQ(configuration.limits.unpack_ratio, 50u);
    EXPECT_EQ(configuration.limits.unpack_min_mb, defaults.unpack_min_mb);
    EXPECT_EQ(configuration.limits.unpack_max_mb, defaults.unpack_max_mb);
    // The margin is set in megabytes and returned in bytes, so 64 becomes 64 << 20.
    EXPECT_EQ(configuration.limits.free_space_margin(), 64u << 20);
    EXPECT_EQ(configuration.limits.archiver_timeout_s, defaults.archiver_timeout_s);
}

// 0 is no limit, and is honoured: no free space kept, no time limit, no bound on what a package
// unpacks to.
TEST(Configuration, ZeroMeansNoLimit) {
    TempFolder folder;
    write_file(folder / "talvex2.ini", "[options]\nunpack_ratio=0\nunpack_min_mb=0\nunpack_max_mb=0\n"
                                       "free_space_margin_mb=0\narchiver_timeout_s=0\n");
    CONFIGURATION configuration = default_configuration();
    load_settings(folder / "talvex2.ini", configuration);
    const auto& limits = configuration.limits;
    EXPECT_EQ(limits.free_space_margin(), 0u);
    EXPECT_EQ(limits.archiver_timeout().count(), 0);
    // With ratio and ceiling both 0, nothing bounds the size, so the largest uint64 value comes
    // back.
    EXPECT_EQ(limits.unpack_limit(1000), UINT64_MAX);

    const struct {
        std::uint64_t ratio, min_mb, max_mb, package_size, limit;
    } cases[] = {
        {0, 1, 1000, 5 << 20, 1000u << 20}, // no bound by size: the ceiling
        {100, 0, 1000, 4700, 470000},       // no floor
        {100, 1, 0, 20 << 20, 2000u << 20}, // no ceiling
        {100, 1, 0, UINT64_MAX / 2, UINT64_MAX},
    };
    for (const auto& c : cases) {
        PackageLimits bounded;
        bounded.unpack_ratio = c.ratio;
        bounded.unpack_min_mb = c.min_mb;
        bounded.unpack_max_mb = c.max_mb;
        EXPECT_EQ(bounded.unpack_limit(c.package_size), c.limit)
            << c.ratio << " " << c.min_mb << " " << c.max_mb;
    }
}

// The ratio to the package's size, but never below the floor nor above the ceiling, and no overflow.
TEST(Configuration, UnpackLimitFollowsThePackageSizeBetweenFloorAndCeiling) {
    PackageLimits limits;
    limits.unpack_ratio = 100;
    limits.unpack_min_mb = 1;
    limits.unpack_max_mb = 1000;
    const struct {
        std::uint64_t package_size, limit;
    } cases[] = {{0, 1u << 20},
                 {4700, 1u << 20},
                 {5 << 20, 500u << 20},
                 {20 << 20, 1000u << 20},
                 {UINT64_MAX / 2, 1000u << 20}};
    for (const auto& c : cases)
        EXPECT_EQ(limits.unpack_limit(c.package_size), c.limit) << c.package_size;
}

TEST(Configuration, TrailingSlashOnlyForFoldersOfTwoOrMoreCharacters) {
    EXPECT_EQ(lib::with_trailing_slash("/in"), "/in/");
    EXPECT_EQ(lib::with_trailing_slash("/in/"), "/in/");
    // A one-character name and the empty string are returned without a slash.
    EXPECT_EQ(lib::with_trailing_slash("D"), "D");
    EXPECT_EQ(lib::with_trailing_slash(""), "");
}

} // namespace
