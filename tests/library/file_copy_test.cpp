#include "library/file_copy.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

TEST(FileUtilities, CopyFilesByMaskReplacesTargetsCompletely) {
    TempFolder source, target, outside;
    source.write("inpgti.ini", "area=A");
    source.write("Other.INI", std::string(200000, 'z'));
    source.write("data.las", "las");
    source.make_folder("folder.ini");
    mkfifo((source.path() + "pipe.ini").c_str(), 0644); // must not wait for a writer
    fs::create_symlink(outside.write("secret.ini", "secret"), source.path() + "link.ini");
    target.write("inpgti.ini", "old contents that are longer");
    chmod((source.path() + "inpgti.ini").c_str(), 0640);

    EXPECT_TRUE(lib::copy_files_by_mask(source.path(), target.path(), "*.ini").empty());

    EXPECT_EQ(read_file(target.path() + "inpgti.ini"), "area=A");
    EXPECT_EQ(read_file(target.path() + "Other.INI"), std::string(200000, 'z'));
    EXPECT_EQ(fs::status(target.path() + "inpgti.ini").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(fs::last_write_time(target.path() + "inpgti.ini"),
              fs::last_write_time(source.path() + "inpgti.ini"));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(target.path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    // No folder, pipe or linked file, and no temporary copy left behind.
    EXPECT_EQ(left, (std::vector<std::string>{"Other.INI", "inpgti.ini"}));
}

TEST(FileUtilities, CopyOntoAFolderIsReportedAndLeavesNoTemporary) {
    TempFolder source, target;
    source.write("x.ini", "new");
    target.write("x.ini/inside.txt", "keep");
    EXPECT_EQ(lib::copy_files_by_mask(source.path(), target.path(), "*.ini"),
              (std::vector<std::string>{"Невозможно заменить файл " + target.path() +
                                        "x.ini новым: Is a directory"}));
    EXPECT_EQ(read_file(target.path() + "x.ini/inside.txt"), "keep");
    EXPECT_EQ(std::distance(fs::directory_iterator(target.path()), fs::directory_iterator()), 1);
}

TEST(FileUtilities, CopyReportsEachPieceAndAStopLeavesTheTargetAsItWas) {
    TempFolder source, target;
    const std::string contents(5 << 19, 'p'); // two and a half pieces
    source.write("big.las", contents);
    target.write("big.las", "old");
    for (const std::size_t stop_at : {1u, 2u, 3u, 0u}) {
        std::vector<std::uintmax_t> seen;
        const bool whole = lib::copy_regular_file(source.path() + "big.las", target.path() + "big.las",
                                                  [&](std::uintmax_t copied) {
                                                      seen.push_back(copied);
                                                      return seen.size() != stop_at;
                                                  });
        const std::vector<std::uintmax_t> pieces{1 << 20, 2 << 20, 5 << 19};
        EXPECT_EQ(seen, std::vector<std::uintmax_t>(pieces.begin(), pieces.begin() + (stop_at ? stop_at : 3)))
            << stop_at;
        EXPECT_EQ(whole, stop_at == 0) << stop_at;
        EXPECT_EQ(read_file(target.path() + "big.las"), whole ? contents : "old") << stop_at;
        // Nothing but the target: no temporary copy left behind by a stop.
        EXPECT_EQ(std::distance(fs::directory_iterator(target.path()), fs::directory_iterator()), 1)
            << stop_at;
    }
}

} // namespace
