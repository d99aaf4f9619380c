#include "pipeline/configuration.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

TEST(Configuration, ReadsOptionsInAnyCaseAndKeepsDefaultsForWhatIsMissing) {
    TempFolder folder;
    write_file(folder / "talvex2.ini", "[RecMainForm]\nto_path=/wrong/\n[Options]\nFROM_PATH=/data/in/\n");
    CONFIGURATION configuration{"/home/u/gtidata/", ""};
    load_settings(folder / "talvex2.ini", configuration);
    EXPECT_EQ(configuration.to_path, "/home/u/gtidata/");
    EXPECT_EQ(configuration.from_path, "/data/in/");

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

TEST(Configuration, TrailingSlashOnlyForFoldersOfTwoOrMoreCharacters) {
    EXPECT_EQ(with_trailing_slash("/in"), "/in/");
    EXPECT_EQ(with_trailing_slash("/in/"), "/in/");
    EXPECT_EQ(with_trailing_slash("D"), "D");
    EXPECT_EQ(with_trailing_slash(""), "");
}

} // namespace
