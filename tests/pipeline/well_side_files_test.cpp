// The one table of a well's side files: packages bring the same kinds as always, in the same order,
// and never a text file, so that a user's notes in a well folder stay as they are.

#include "pipeline/well_side_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WellSideFiles, PackagesBringTheirDataKindsButNeverTheUsersTextFiles) {
    std::vector<std::string> copied;
    for (const auto& side_file : k_well_side_files)
        if (side_file.from_packages)
            copied.emplace_back(side_file.extension);
    EXPECT_EQ(copied, (std::vector<std::string>{".rac", ".rem", ".ini", ".nbl", ".las", ".bin"}));
    ASSERT_NE(well_side_file(".txt"), nullptr);
    EXPECT_FALSE(well_side_file(".txt")->from_packages);
    EXPECT_EQ(well_side_file(".realtim"), nullptr);
}

} // namespace
