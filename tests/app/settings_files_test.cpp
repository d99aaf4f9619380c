// The files the desktop program keeps beside the settings: "talvex2.ini" written back with its
// other sections kept, and the two hand-over files of a second start.

#include "app/configuration.h"
#include "app/handover_files.h"
#include "app/ini_section.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>
#include <unistd.h>

TEST(SettingsFile, SavedSettingsReadBackAndTheLayoutSectionStays) {
    TempFolder folder;
    const auto file =
        folder.write("talvex2.ini", "; kept comment\n[RecMainForm]\ntop=5\n\n[Options]\nFROM_PATH=/old/\n"
                                    "other=1\n[Tail]\nx=2\n");
    // The first member is to_path and the second from_path, as the loaded values below show.
    ASSERT_TRUE(save_settings(file, CONFIGURATION{"/data/", "/in/"}));

    // Both fields start as "unchanged", so the checks below show that load_settings overwrote
    // them.
    CONFIGURATION loaded{"unchanged", "unchanged"};
    load_settings(file, loaded);
    EXPECT_EQ(loaded.to_path, "/data/");
    EXPECT_EQ(loaded.from_path, "/in/");
    // FROM_PATH is matched in any case and rewritten in lower case where it stood. Other keys keep
    // their order, the missing to_path is added at the end of [Options] before [Tail], and the
    // comment and the other sections stay byte for byte.
    EXPECT_EQ(read_file(file), "; kept comment\n[RecMainForm]\ntop=5\n\n[Options]\nfrom_path=/in/\nother=1\n"
                               "to_path=/data/\n[Tail]\nx=2\n");
}

TEST(SettingsFile, SectionsAreMadeWhenMissingAndValuesReadBack) {
    TempFolder folder;
    const auto file = folder / "talvex2.ini";
    IniSection layout;
    layout.set_int("top", -20);
    layout.set_int("MyContainer1->Width", 278);
    // The layout section is written first, so save_settings has to add its own section to a file
    // that already exists without losing RecMainForm.
    ASSERT_TRUE(layout.write(file, "RecMainForm"));
    ASSERT_TRUE(save_settings(file, CONFIGURATION{"/data/", ""}));

    const auto read = IniSection::read(file, "RecMainForm");
    // Keys are looked up in any case, so "TOP" finds "top".
    EXPECT_EQ(read.get_int("TOP", 0), -20);
    EXPECT_EQ(read.get_int("MyContainer1->Width", 0), 278);
    // A key that is absent gives back the default passed in, here 90.
    EXPECT_EQ(read.get_int("left", 90), 90);
    CONFIGURATION loaded{"", "x"};
    load_settings(file, loaded);
    EXPECT_EQ(loaded.to_path, "/data/");
    // An empty from_path is saved and reads back empty, replacing the "x" it started with.
    EXPECT_EQ(loaded.from_path, "");
}

TEST(SettingsFile, AFileThatCannotBeWrittenIsReported) {
    TempFolder folder;
    EXPECT_FALSE(save_settings(folder / "missing-folder/talvex2.ini", CONFIGURATION{"/d/", "/i/"}));
    const auto blocked = folder.make_folder("talvex2.ini"); // a folder where the file should be
    EXPECT_FALSE(save_settings(folder / "talvex2.ini", CONFIGURATION{"/d/", "/i/"}));
    // The failed save must leave the folder standing where the file would go, neither removed nor
    // replaced.
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
}

TEST(SettingsDialog, TypedFoldersGetOneTrailingSeparator) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/d/in", "/d/in/"}, {"/d/in/", "/d/in/"}, {"D", "D"}, {"", ""}, {"ab", "ab/"}};
    for (const auto& [typed, stored] : cases) {
        CONFIGURATION configuration{"old-to", "old-from"};
        // The same text goes in as both folders, so each case checks both fields.
        accept_settings(configuration, typed, typed);
        EXPECT_EQ(configuration.from_path, stored) << typed;
        EXPECT_EQ(configuration.to_path, stored) << typed;
    }
}

// Only a settings file that names both folders stands for folders the user has confirmed.
TEST(SettingsFile, ConfirmedWhenTheFileNamesBothFolders) {
    // Section and key names match in any case. A key that is present but empty counts as missing,
    // and only the options section is looked at.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"[options]\nto_path=/d/\nfrom_path=/i/\n", true},
        {"[OPTIONS]\nFrom_Path=/i/\nTO_PATH=/d/\n", true},
        {"[options]\nto_path=/d/\n", false},
        {"[options]\nto_path=/d/\nfrom_path=\n", false},
        {"[RecMainForm]\ntop=5\n", false},
    };
    for (const auto& [text, confirmed] : cases) {
        // Each case gets a folder of its own, so no settings file sees another case's text.
        TempFolder folder;
        EXPECT_EQ(settings_confirmed(folder.write("talvex2.ini", text)), confirmed) << text;
    }
    TempFolder folder;
    // A settings file that does not exist is not confirmed either.
    EXPECT_FALSE(settings_confirmed(folder / "talvex2.ini"));
}

TEST(HandoverFiles, AppendedPathsAreAllTakenInOrderAndTheFileIsDeleted) {
    TempFolder folder;
    // The file starts with both CRLF and LF line ends and an empty line. Appending writes each
    // path followed by CRLF, and taking skips empty lines and strips either kind of line end.
    const auto file = folder.write(".files", "/in/a.zreg\r\n\r\n/in/b.zreg\n");
    append_handover_files(file, {"/in/пакет 1.zreg", "/in/c.zreg"});
    // Names with blanks or Cyrillic letters are written as they are, without quoting.
    EXPECT_EQ(read_file(file), "/in/a.zreg\r\n\r\n/in/b.zreg\n/in/пакет 1.zreg\r\n/in/c.zreg\r\n");
    EXPECT_EQ(take_handover_files(file),
              (std::vector<std::string>{"/in/a.zreg", "/in/b.zreg", "/in/пакет 1.zreg", "/in/c.zreg"}));
    EXPECT_FALSE(std::filesystem::exists(file));
    // Once the file has been deleted, a second take returns an empty list rather than throwing.
    EXPECT_TRUE(take_handover_files(file).empty());
}

// Appenders racing a taker: every path ends up taken exactly once, none overwritten by another.
TEST(HandoverFiles, ConcurrentAppendsAndTakesLoseNothing) {
    TempFolder folder;
    const auto file = folder / ".files";
    constexpr int k_writers = 4;
    // Four writers with 50 paths each give 200 paths that must all be taken.
    constexpr int k_paths = 50;
    std::vector<std::thread> writers;
    for (int w = 0; w < k_writers; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < k_paths; ++i)
                append_handover_files(file, {"/in/" + std::to_string(w) + "-" + std::to_string(i)});
        });
    std::multiset<std::string> taken;
    std::atomic<int> finished{0};
    // The taker keeps taking until every writer has been joined. While it runs, only this thread
    // touches taken, so the multiset needs no lock.
    std::thread taker([&] {
        while (finished < k_writers)
            for (auto& path : take_handover_files(file))
                taken.insert(path);
    });
    for (auto& writer : writers) {
        writer.join();
        ++finished;
    }
    taker.join();
    // One last take collects whatever was appended after the taker's final pass.
    for (auto& path : take_handover_files(file))
        taken.insert(path);
    ASSERT_EQ(taken.size(), static_cast<std::size_t>(k_writers * k_paths));
    for (int w = 0; w < k_writers; ++w)
        for (int i = 0; i < k_paths; ++i)
            EXPECT_EQ(taken.count("/in/" + std::to_string(w) + "-" + std::to_string(i)), 1u);
}

// A folder where the file should be: it opens but cannot be read, as for any user.
TEST(HandoverFiles, AFileThatCannotBeReadStaysAndIsReported) {
    TempFolder folder;
    const auto file = folder.make_folder(".files");
    folder.write(".files/inside", "x");
    // A folder in place of the file makes the take throw instead of returning an empty list.
    EXPECT_THROW(take_handover_files(file), std::runtime_error);
    // The take must not remove the folder, so the file inside it is still there.
    EXPECT_TRUE(std::filesystem::exists(folder / ".files/inside"));
}

// A settings file that exists but cannot be read keeps the folders and the limits it holds: writing
// the layout or the folders into it is refused, and the file stays as it was.
TEST(SettingsFile, AFileThatCannotBeReadIsNeverRewritten) {
    // There are two kinds of files that exist but cannot be read: a symbolic link pointing at
    // itself, and a regular file that only allows writing.
    const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> unreadable = {
        {"link to itself", [](const std::string& file) { std::filesystem::create_symlink(file, file); }},
        {"no read permission",
         [](const std::string& file) {
             write_file(file, "[options]\nto_path=/d/\n");
             std::filesystem::permissions(file, std::filesystem::perms::owner_write);
         }},
    };
    for (const auto& [kind, make] : unreadable) {
        if (kind == "no read permission" && geteuid() == 0)
            continue; // root reads any file
        TempFolder folder;
        const auto file = folder / "talvex2.ini";
        make(file);
        // The type is read without following links, so a link to itself shows up as a link, and
        // after both refused writes it must be the same type as before.
        const auto before = std::filesystem::symlink_status(file).type();
        EXPECT_FALSE(save_settings(file, CONFIGURATION{"/d/", "/i/"})) << kind;
        IniSection layout;
        layout.set_int("top", 5);
        EXPECT_FALSE(layout.write(file, "RecMainForm")) << kind;
        EXPECT_EQ(std::filesystem::symlink_status(file).type(), before) << kind;
        if (before == std::filesystem::file_type::regular) { // as it was, and readable again to be removed
            std::filesystem::permissions(file, std::filesystem::perms::owner_all);
            EXPECT_EQ(read_file(file), "[options]\nto_path=/d/\n");
        }
    }
}

TEST(HandoverFiles, HandleFileNamesTheWindowOrZero) {
    TempFolder folder;
    const auto file = folder / ".handle";
    // A handle file that does not exist reads as 0.
    EXPECT_EQ(read_handle_file(file), 0);
    ASSERT_TRUE(write_handle_file(file, 4321));
    // The handle is stored as the key Handle in a [MainForm] section.
    EXPECT_EQ(read_file(file), "[MainForm]\nHandle=4321\n");
    EXPECT_EQ(read_handle_file(file), 4321);
    folder.write(".handle", "[MainForm]\nHandle=not a number\n");
    EXPECT_EQ(read_handle_file(file), 0);
    folder.write(".handle", "[Other]\nHandle=7\n");
    // A value that is not a number, or a Handle key in another section, also reads as 0.
    EXPECT_EQ(read_handle_file(file), 0);

    // Only the instance the file names removes it.
    ASSERT_TRUE(write_handle_file(file, 4321));
    remove_own_handle_file(file, 1234);
    EXPECT_EQ(read_handle_file(file), 4321);
    remove_own_handle_file(file, 4321);
    EXPECT_FALSE(std::filesystem::exists(file));
}
