/*
 * Checks lib::DurableFile and its helpers against the real file system. A target changes only
 * through a committed whole replacement, and a failure leaves the old file and no temporary.
 * Permissions are kept from the target or taken from the caller, and concurrent writers never
 * expose a partial file. Stale temporaries go only when their names fit the marked pattern, and
 * replace_with_link swaps files and links but refuses a folder.
 */
#include "library/durable_file.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/killed_writer.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A failing stat leaves status zeroed, so a missing file reads as mode 0; the mask 07777 keeps the
// permission and special bits.
unsigned permissions_of(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

void replace(const std::string& target, const std::string& content) {
    lib::DurableFile file(target);
    file.write(content.data(), content.size());
    file.commit();
}

TEST(DurableFile, FailureLeavesTheOldFileAndNoTemporary) {
    const std::string big(100000, 'n');
    const struct {
        const char* what;
        std::function<void(const std::string& target)> attempt;
    } cases[] = {
        {"disk full while writing",
         [&](const std::string& target) {
             lib::DurableFile file(target);
             // The limit is set after the temporary is opened, and the 100000-byte write runs past
             // its 1000 bytes.
             const FileSizeLimit limit(1000);
             file.write(big.data(), big.size());
             file.commit();
         }},
        {"no temporary file can be made",
         [&](const std::string& target) {
             const NoMoreOpenFiles limit;
             replace(target, big);
         }},
        {"given up before the commit",
         [&](const std::string& target) {
             lib::DurableFile file(target);
             file.write(big.data(), big.size());
         }},
    };
    // The message check runs only when an exception arrives. The third case throws nothing,
    // because its DurableFile is destroyed without commit, yet it must still leave the old file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const auto target = folder.write("registry.bin", "old content");
        try {
            c.attempt(target);
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(target), std::string::npos) << error.what();
        }
        EXPECT_EQ(read_file(target), "old content");
        EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"registry.bin"});
    }
}

TEST(DurableFile, ResultTakesTheGivenPermissionsOrKeepsTheTargets) {
    TempFolder folder;
    const auto kept = folder.write("kept.bin", "old");
    // The replaced file keeps the target's mode 0640.
    chmod(kept.c_str(), 0640);
    replace(kept, "new");
    EXPECT_EQ(read_file(kept), "new");
    EXPECT_EQ(permissions_of(kept), 0640u);

    const auto given = folder.path() + "given.bin";
    lib::DurableFile file(given, 0604);
    // Committing with nothing written still makes the file, empty, with the mode given to the
    // constructor.
    file.commit();
    EXPECT_EQ(read_file(given), "");
    EXPECT_EQ(permissions_of(given), 0604u);

    // umask is process-wide, so it is restored right after the one replacement it should affect.
    const auto mask = umask(027);
    const auto fresh = folder.path() + "fresh.bin";
    replace(fresh, "new");
    umask(mask);
    EXPECT_EQ(permissions_of(fresh), 0640u) << "a new file's permissions under the creation mask";
}

// Writers that replace one file at the same time never share a temporary file: every version a
// reader meets is whole, and nothing is left beside the file.
TEST(DurableFile, ConcurrentWritersEachLeaveAWholeFile) {
    TempFolder folder;
    const auto target = folder.path() + "well.realtim";
    std::vector<std::string> versions;
    // The versions differ in length and letter: 'a' gives 200097 bytes of 'a' and 'd' gives 200100
    // of 'd', so a mix of two versions or a cut file matches none.
    for (char letter = 'a'; letter < 'e'; ++letter)
        versions.emplace_back(200000 + letter, letter);
    replace(target, versions[0]);

    // Counts the writers still running; the reader loops until it drops to 0.
    std::atomic<int> writing{static_cast<int>(versions.size())};
    std::atomic<int> failed_writes{0};
    std::vector<std::thread> writers;
    for (const auto& version : versions) {
        writers.emplace_back([&] {
            for (int round = 0; round < 25; ++round) {
                try {
                    replace(target, version);
                } catch (const std::runtime_error&) {
                    ++failed_writes;
                }
            }
            --writing;
        });
    }
    std::set<std::string> damaged;
    // Reads over and over while the writers replace the file. Any content that is not exactly one
    // version is recorded by its first 16 bytes and its size.
    while (writing > 0) {
        const auto seen = read_file(target);
        if (std::find(versions.begin(), versions.end(), seen) == versions.end())
            damaged.insert(seen.substr(0, 16) + "... (" + std::to_string(seen.size()) + " bytes)");
    }
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(failed_writes, 0);
    // gtest evaluates the streamed message only on failure, so begin() is dereferenced only when
    // damaged is non-empty.
    EXPECT_TRUE(damaged.empty()) << *damaged.begin();
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"well.realtim"});
}

// What a writer killed before commit left: removed by the marked pattern of the target's temporary
// names, and nothing else.
TEST(DurableFile, StaleTemporariesOfTheTargetAreRemoved) {
    TempFolder folder;
    const auto target = folder.write("TemporaryFileData.bin", "registry");
    const auto killed = leave_killed_temporary(target, "half");
    const auto killed_name = fs::path(killed).filename().string();
    // Of the tails after the marked base, only the 8-character ones made of letters or digits are
    // removed; "short", "toolong12" and "with-dot" stay.
    const auto marked_base = killed_name.substr(0, killed_name.size() - 8); // without its random part
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {killed_name, true},
        {marked_base + "00000000", true},
        {marked_base + "short", false},
        {marked_base + "toolong12", false},
        {marked_base + "with-dot", false},
        {".Other.bin" + marked_base.substr(std::string(".TemporaryFileData.bin").size()) + "Zq9xY2ab", false},
        {marked_base.substr(1) + "Zq9xY2ab", false},
        {".hidden", false},
        // Names a user gives copies of the file: they look like temporaries of other programs, or of
        // earlier versions of this one, but nothing marks them as this system's own.
        {".TemporaryFileData.bin.20250101", false},
        {".TemporaryFileData.bin.backup01", false},
        {".TemporaryFileData.bin.Zq9xY2ab", false},
    };
    // A file is made only for a name not yet present, so the killed writer's own temporary keeps
    // its content.
    for (const auto& c : cases)
        if (!std::filesystem::exists(folder / c.name))
            folder.write(c.name, "x");
    // A folder whose name fits the pattern must survive, since only files are removed.
    folder.make_folder(marked_base + "Folder12");

    lib::remove_stale_temporaries(target);
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists(folder / c.name), !c.removed) << c.name;
    EXPECT_TRUE(std::filesystem::is_directory(folder / (marked_base + "Folder12")));
    EXPECT_EQ(read_file(target), "registry");
}

// The temporaries of the targets chosen by their names go, whichever targets exist: a killed writer
// of a file that never came to be leaves one too.
TEST(DurableFile, StaleTemporariesOfChosenTargetsAreRemovedFromTheFolder) {
    TempFolder folder;
    // This target never exists, only its temporary does, which shows that the choice is made by
    // name and not by an existing file.
    const auto journal = leave_killed_temporary(folder.path() + ".x.realtim.journal", "journal");
    const auto kept = leave_killed_temporary(folder.path() + "x.realtim.damaged-20260101-120000", "copy");
    const auto other = leave_killed_temporary(folder.path() + "notes.txt", "not chosen");
    folder.write(".x.realtim.journal.20250101", "the user's");
    // The predicate receives target names, not paths. notes.txt is not chosen, so its temporary
    // stays, and so does the user's dated copy.
    lib::remove_stale_temporaries_in(folder.path(), [](std::string_view target) {
        return target == ".x.realtim.journal" || target.starts_with("x.realtim.damaged-");
    });
    EXPECT_EQ(names_in(folder.path()),
              (std::set<std::string>{fs::path(other).filename().string(), ".x.realtim.journal.20250101"}));
}

TEST(DurableFile, ALinkReplacesAFileOrALinkButNotAFolder) {
    TempFolder root;
    const std::string file = root.write("file.txt", "old"), link = root.path() + "link";
    fs::create_symlink("first", link);
    // The file becomes a link to a path that does not exist, and the existing link is pointed at
    // the file.
    for (const auto& [target, points_to] :
         {std::pair{file, std::string("elsewhere")}, std::pair{link, file}}) {
        lib::replace_with_link(target, points_to);
        EXPECT_EQ(fs::read_symlink(target), points_to) << target;
    }
    const std::string folder = root.path() + "folder";
    root.write("folder/inside.txt", "kept");
    // Replacing a folder must throw filesystem_error with is_a_directory for that folder, and must
    // leave the folder and its contents as they were.
    try {
        lib::replace_with_link(folder, "elsewhere");
        ADD_FAILURE() << "a folder was replaced";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.path1(), folder);
        EXPECT_EQ(error.code(), std::errc::is_a_directory);
    }
    EXPECT_EQ(read_file(folder + "/inside.txt"), "kept");
    EXPECT_EQ(names_in(root.path()), (std::set<std::string>{"file.txt", "link", "folder"}));
}

} // namespace
