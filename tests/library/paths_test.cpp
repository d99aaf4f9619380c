/*
 * Table-driven checks of the path helpers: three trailing-slash functions applied to the same
 * inputs, and is_folder compared with is_folder_not_link on real folders, files and symbolic links
 * made in a TempFolder.
 */
#include "library/paths.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(Paths, TrailingSlashesAddedAndTakenOff) {
    const struct {
        const char* path;
        const char* without;  // without_trailing_slash
        const char* settings; // with_trailing_slash
        const char* appended; // with_slash_appended
    } cases[] = {
        {"/data/well/", "/data/well", "/data/well/", "/data/well/"},
        {"/data/well", "/data/well", "/data/well/", "/data/well/"},
        {"/data//", "/data", "/data//", "/data//"},
        {"/", "/", "/", "/"},
        {"//", "/", "//", "//"},
        {"D", "D", "D", "D/"},
        {"", "", "", "/"},
    };
    // without_trailing_slash strips every trailing slash but leaves a lone root;
    // with_trailing_slash keeps doubled slashes and leaves "D" and the empty path unchanged, while
    // with_slash_appended adds a slash to both.
    for (const auto& c : cases) {
        EXPECT_EQ(lib::without_trailing_slash(c.path), c.without) << c.path;
        EXPECT_EQ(lib::with_trailing_slash(c.path), c.settings) << c.path;
        EXPECT_EQ(lib::with_slash_appended(c.path), c.appended) << c.path;
    }
}

TEST(Paths, AFolderThroughALinkIsAFolderOnlyWhenLinksAreFollowed) {
    TempFolder root;
    root.write("folder/file.txt");
    // Three links: to a folder, to a regular file, and one dangling to a name that does not exist.
    fs::create_symlink(root.path() + "folder", root.path() + "link-to-folder");
    fs::create_symlink(root.path() + "folder/file.txt", root.path() + "link-to-file");
    fs::create_symlink(root.path() + "nowhere", root.path() + "dangling");
    const struct {
        const char* name;
        bool folder;
        bool folder_not_link;
    } cases[] = {
        {"folder", true, true},          {"folder/", true, true},        {"folder/file.txt", false, false},
        {"link-to-folder", true, false}, {"link-to-file", false, false}, {"dangling", false, false},
        {"missing", false, false},
    };
    // is_folder follows links, so link-to-folder counts for it but not for is_folder_not_link. The
    // dangling link and the missing name are folders for neither.
    for (const auto& c : cases) {
        EXPECT_EQ(lib::is_folder(root.path() + c.name), c.folder) << c.name;
        EXPECT_EQ(lib::is_folder_not_link(root.path() + c.name), c.folder_not_link) << c.name;
    }
}

} // namespace
