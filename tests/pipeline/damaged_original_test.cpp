// Keeping the original of a damaged well file: once per damage, where links are refused too, and a
// failure that says why and leaves nothing behind.

#include "pipeline/damaged_original.h"
#include "realtime/file_storage.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/links_refused.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

ino_t inode_of(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_ino;
}

const std::string k_bytes = std::string(5000, 'r') + "damaged" + std::string(5000, 'd');

// A run that kept the original and then failed (a full disk) or was killed before the rewrite left
// it: the next run finds it by its bytes and keeps no second one. Another file of the same size is
// another damage's original.
TEST(KeptOriginal, AnOriginalKeptBeforeTheRewriteIsKeptOnce) {
    const struct {
        const char* name;
        bool linked;
        std::string bytes;
        bool recognised;
    } cases[] = {
        {"link to the file", true, k_bytes, true},
        {"copy of its bytes", false, k_bytes, true},
        {"same size, other bytes", false, std::string(k_bytes).replace(5000, 7, "DAMAGED"), false},
        {"other size", false, k_bytes + "x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto well = folder.write("well.realtim", k_bytes);
        const auto earlier = folder.path() + "well.realtim.damaged-20260101-120000";
        if (c.linked)
            fs::create_hard_link(well, earlier);
        else
            folder.write("well.realtim.damaged-20260101-120000", c.bytes);

        const auto kept = keep_damaged_original(well);
        EXPECT_EQ(kept == earlier, c.recognised) << kept;
        EXPECT_EQ(names_in(folder.path()).size(), c.recognised ? 2u : 3u);
        EXPECT_EQ(read_file(kept), k_bytes);
    }
}

TEST(KeptOriginal, WhereLinksAreRefusedACopyIsKeptOnce) {
    TempFolder folder;
    const auto well = folder.write("well.realtim", k_bytes);
    const auto kept = with_links_refused([&] { return keep_damaged_original(well); });
    EXPECT_THAT(kept, testing::StartsWith(well + ".damaged-"));
    EXPECT_NE(inode_of(kept), inode_of(well));
    EXPECT_EQ(read_file(kept), k_bytes);
    EXPECT_EQ(with_links_refused([&] { return keep_damaged_original(well); }), kept);
    EXPECT_EQ(names_in(folder.path()).size(), 2u);
}

// The copy fails for want of space: the message gives the copy's error, not the refused link's, and
// no part of the copy stays.
TEST(KeptOriginal, ACopyThatFailsSaysWhyAndLeavesNothing) {
    TempFolder folder;
    const auto well = folder.write("well.realtim", k_bytes);
    try {
        const FileSizeLimit disk_full(4096);
        with_links_refused([&] { return keep_damaged_original(well); });
        ADD_FAILURE() << "the original was kept on a full disk";
    } catch (const FileStorageException& error) {
        EXPECT_THAT(error.what(), testing::HasSubstr(well));
        EXPECT_THAT(error.what(), testing::HasSubstr(std::strerror(EFBIG)));
        EXPECT_THAT(error.what(), testing::Not(testing::HasSubstr(std::strerror(EPERM))));
    }
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"well.realtim"});
}

} // namespace
