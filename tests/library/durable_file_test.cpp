#include "library/durable_file.h"
#include "tests/support/file_size_limit.h"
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
    chmod(kept.c_str(), 0640);
    replace(kept, "new");
    EXPECT_EQ(read_file(kept), "new");
    EXPECT_EQ(permissions_of(kept), 0640u);

    const auto given = folder.path() + "given.bin";
    lib::DurableFile file(given, 0604);
    file.commit();
    EXPECT_EQ(read_file(given), "");
    EXPECT_EQ(permissions_of(given), 0604u);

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
    for (char letter = 'a'; letter < 'e'; ++letter)
        versions.emplace_back(200000 + letter, letter);
    replace(target, versions[0]);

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
    while (writing > 0) {
        const auto seen = read_file(target);
        if (std::find(versions.begin(), versions.end(), seen) == versions.end())
            damaged.insert(seen.substr(0, 16) + "... (" + std::to_string(seen.size()) + " bytes)");
    }
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(failed_writes, 0);
    EXPECT_TRUE(damaged.empty()) << *damaged.begin();
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"well.realtim"});
}

// What a writer killed before commit left: removed by the pattern of the target's temporary names,
// and nothing else.
TEST(DurableFile, StaleTemporariesOfTheTargetAreRemoved) {
    TempFolder folder;
    const auto target = folder.write("TemporaryFileData.bin", "registry");
    {
        lib::DurableFile killed(target); // its process dies before commit: the file stays
        killed.write("half", 4);
        std::filesystem::copy_file(killed.temporary(), killed.temporary() + ".copy");
        std::filesystem::rename(killed.temporary() + ".copy", folder / ".TemporaryFileData.bin.Zq9xY2ab");
    }
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {".TemporaryFileData.bin.Zq9xY2ab", true},
        {".TemporaryFileData.bin.00000000", true},
        {".TemporaryFileData.bin.short", false},
        {".TemporaryFileData.bin.toolong12", false},
        {".TemporaryFileData.bin.with-dot", false},
        {".Other.bin.Zq9xY2ab", false},
        {"TemporaryFileData.bin.Zq9xY2ab", false},
        {".hidden", false},
    };
    for (const auto& c : cases)
        if (!std::filesystem::exists(folder / c.name))
            folder.write(c.name, "x");
    folder.make_folder(".TemporaryFileData.bin.Folder12");

    lib::remove_stale_temporaries(target);
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists(folder / c.name), !c.removed) << c.name;
    EXPECT_TRUE(std::filesystem::is_directory(folder / ".TemporaryFileData.bin.Folder12"));
    EXPECT_EQ(read_file(target), "registry");
}

TEST(DurableFile, ALinkReplacesAFileOrALinkButNotAFolder) {
    TempFolder root;
    const std::string file = root.write("file.txt", "old"), link = root.path() + "link";
    fs::create_symlink("first", link);
    for (const auto& [target, points_to] :
         {std::pair{file, std::string("elsewhere")}, std::pair{link, file}}) {
        lib::replace_with_link(target, points_to);
        EXPECT_EQ(fs::read_symlink(target), points_to) << target;
    }
    const std::string folder = root.path() + "folder";
    root.write("folder/inside.txt", "kept");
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
