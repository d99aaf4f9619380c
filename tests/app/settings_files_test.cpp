// The files the desktop program keeps beside the settings: "talvex2.ini" written back with its
// other sections kept, and the two hand-over files of a second start.

#include "app/configuration.h"
#include "app/handover_files.h"
#include "app/ini_section.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(SettingsFile, SavedSettingsReadBackAndTheLayoutSectionStays) {
    TempFolder folder;
    const auto file =
        folder.write("talvex2.ini", "; kept comment\n[RecMainForm]\ntop=5\n\n[Options]\nFROM_PATH=/old/\n"
                                    "other=1\n[Tail]\nx=2\n");
    ASSERT_TRUE(save_settings(file, CONFIGURATION{"/data/", "/in/"}));

    CONFIGURATION loaded{"unchanged", "unchanged"};
    load_settings(file, loaded);
    EXPECT_EQ(loaded.to_path, "/data/");
    EXPECT_EQ(loaded.from_path, "/in/");
    EXPECT_EQ(read_file(file), "; kept comment\n[RecMainForm]\ntop=5\n\n[Options]\nfrom_path=/in/\nother=1\n"
                               "to_path=/data/\n[Tail]\nx=2\n");
}

TEST(SettingsFile, SectionsAreMadeWhenMissingAndValuesReadBack) {
    TempFolder folder;
    const auto file = folder / "talvex2.ini";
    IniSection layout;
    layout.set_int("top", -20);
    layout.set_int("MyContainer1->Width", 278);
    ASSERT_TRUE(layout.write(file, "RecMainForm"));
    ASSERT_TRUE(save_settings(file, CONFIGURATION{"/data/", ""}));

    const auto read = IniSection::read(file, "RecMainForm");
    EXPECT_EQ(read.get_int("TOP", 0), -20);
    EXPECT_EQ(read.get_int("MyContainer1->Width", 0), 278);
    EXPECT_EQ(read.get_int("left", 90), 90);
    CONFIGURATION loaded{"", "x"};
    load_settings(file, loaded);
    EXPECT_EQ(loaded.to_path, "/data/");
    EXPECT_EQ(loaded.from_path, "");
}

TEST(SettingsFile, AFileThatCannotBeWrittenIsReported) {
    TempFolder folder;
    EXPECT_FALSE(save_settings(folder / "missing-folder/talvex2.ini", CONFIGURATION{"/d/", "/i/"}));
    const auto blocked = folder.make_folder("talvex2.ini"); // a folder where the file should be
    EXPECT_FALSE(save_settings(folder / "talvex2.ini", CONFIGURATION{"/d/", "/i/"}));
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
}

TEST(SettingsDialog, TypedFoldersGetOneTrailingSeparator) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/d/in", "/d/in/"}, {"/d/in/", "/d/in/"}, {"D", "D"}, {"", ""}, {"ab", "ab/"}};
    for (const auto& [typed, stored] : cases) {
        CONFIGURATION configuration{"old-to", "old-from"};
        accept_settings(configuration, typed, typed);
        EXPECT_EQ(configuration.from_path, stored) << typed;
        EXPECT_EQ(configuration.to_path, stored) << typed;
    }
}

TEST(HandoverFiles, OnlyTheFirstLineIsTakenAndTheFileIsDeleted) {
    TempFolder folder;
    const auto file = folder.write(".files", "/in/a.zreg\r\n/in/b.zreg\r\n/in/c.zreg\r\n");
    EXPECT_EQ(take_handover_file(file), "/in/a.zreg");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(take_handover_file(file), std::nullopt);

    ASSERT_TRUE(write_handover_file(file, "/in/пакет 1.zreg"));
    EXPECT_EQ(read_file(file), "/in/пакет 1.zreg\r\n");
    EXPECT_EQ(take_handover_file(file), "/in/пакет 1.zreg");
}

TEST(HandoverFiles, HandleFileNamesTheWindowOrZero) {
    TempFolder folder;
    const auto file = folder / ".handle";
    EXPECT_EQ(read_handle_file(file), 0);
    ASSERT_TRUE(write_handle_file(file, 4321));
    EXPECT_EQ(read_file(file), "[MainForm]\nHandle=4321\n");
    EXPECT_EQ(read_handle_file(file), 4321);
    folder.write(".handle", "[MainForm]\nHandle=not a number\n");
    EXPECT_EQ(read_handle_file(file), 0);
    folder.write(".handle", "[Other]\nHandle=7\n");
    EXPECT_EQ(read_handle_file(file), 0);
}
