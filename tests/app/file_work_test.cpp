// The copy and deletion behind the file commands, on real folders: byte-for-byte copies, links
// copied and removed as links, a cancelled copy that leaves no half-written file.

#include "app/file_work.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A well folder with a nested folder, an empty file, a larger file and links out of the well.
std::string make_well(const TempFolder& root) {
    root.write("Area/Well/12.realtim", std::string(3 << 20, 'r') + "end");
    root.write("Area/Well/notes.txt", "заметки");
    root.write("Area/Well/empty.rac", "");
    root.write("Area/Well/nested/deeper/3.realdep", "depth");
    root.write("outside/secret.txt", "not to be copied or deleted");
    fs::create_symlink(root / "outside/secret.txt", root / "Area/Well/link-to-file");
    fs::create_symlink(root / "outside", root / "Area/Well/link-to-folder");
    return root / "Area/Well/";
}

} // namespace

TEST(CopyInto, AWellFolderArrivesWholeWithLinksCopiedAsLinks) {
    TempFolder root;
    const auto well = make_well(root);
    root.make_folder("D");
    chmod((root / "Area/Well/notes.txt").c_str(), 0640);
    FileWork work;
    copy_into({well}, root / "D/", work);

    EXPECT_TRUE(work.problems.empty());
    EXPECT_EQ(folder_tree(root / "D/Well"), folder_tree(root / "Area/Well"));
    EXPECT_TRUE(fs::is_symlink(root / "D/Well/link-to-folder")) << "a link to a folder is not followed";
    EXPECT_EQ(fs::status(root / "D/Well/notes.txt").permissions(),
              fs::status(root / "Area/Well/notes.txt").permissions());
    EXPECT_EQ(fs::last_write_time(root / "D/Well/12.realtim"),
              fs::last_write_time(root / "Area/Well/12.realtim"));
}

TEST(CopyInto, MergesIntoAFolderOfTheSameNameReplacingFilesAndLinks) {
    TempFolder root;
    const auto well = make_well(root);
    root.write("D/Well/notes.txt", "old");
    root.write("D/Well/kept.txt", "kept");
    fs::create_symlink("elsewhere", root / "D/Well/link-to-file");
    FileWork work;
    copy_into({well}, root / "D/", work);

    EXPECT_TRUE(work.problems.empty());
    EXPECT_EQ(read_file(root / "D/Well/notes.txt"), "заметки");
    EXPECT_EQ(read_file(root / "D/Well/kept.txt"), "kept");
    EXPECT_EQ(fs::read_symlink(root / "D/Well/link-to-file"), root / "outside/secret.txt");
}

TEST(CopyInto, ACancelledCopyKeepsWhatWasCopiedAndLeavesNoPartOfTheRest) {
    TempFolder root;
    for (const char* name : {"a", "b", "c"})
        root.write(std::string("src/") + name + ".realtim", std::string(3 << 20, name[0]));
    root.make_folder("D");
    FileWork work;
    int reports = 0;
    work.progress = [&](const std::string&, int) {
        if (++reports == 7) // after the first megabyte of the second file
            work.cancelled = true;
    };
    copy_into({root / "src"}, root / "D/", work);

    const auto copied = folder_tree(root / "D/src");
    EXPECT_EQ(copied.size(), 1u) << "only the first file, and no temporary file";
    for (const auto& [name, bytes] : copied)
        EXPECT_EQ(bytes, read_file(root / "src/" + name)) << name;
}

TEST(CopyInto, RefusesAFolderIntoItselfAndPassesOverAnItemAlreadyThere) {
    TempFolder root;
    root.write("Area/Well/1.realtim", "x");
    root.write("in/p.zreg", "package");
    FileWork work;
    copy_into({root / "Area", root / "in/p.zreg"}, root / "Area/Well/", work);
    copy_into({root / "in/p.zreg"}, root / "in/", work);

    ASSERT_EQ(work.problems.size(), 1u);
    EXPECT_NE(work.problems[0].find(root / "Area"), std::string::npos);
    EXPECT_EQ(folder_tree(root / "Area"),
              (std::map<std::string, std::string>{
                  {"Well", "/"}, {"Well/1.realtim", "x"}, {"Well/p.zreg", "package"}}));
    EXPECT_EQ(read_file(root / "in/p.zreg"), "package");
}

TEST(CopyInto, AFileThatCannotTakeItsPlaceIsNamedAndTheRestGoesOn) {
    TempFolder root;
    root.write("src/a.txt", "a");
    root.write("src/b.txt", "b");
    root.make_folder("D/src/a.txt"); // a folder where the file would go
    FileWork work;
    copy_into({root / "src"}, root / "D/", work);

    ASSERT_EQ(work.problems.size(), 1u);
    EXPECT_NE(work.problems[0].find(root / "D/src/a.txt"), std::string::npos);
    EXPECT_EQ(read_file(root / "D/src/b.txt"), "b");
}

TEST(DeleteForGood, RemovesLinksAsLinksAndNeverWhatTheyPointTo) {
    TempFolder root;
    make_well(root);
    fs::create_symlink(root / "outside", root / "top-link");
    FileWork work;
    delete_for_good({root / "Area/Well", root / "top-link"}, work);

    EXPECT_TRUE(work.problems.empty());
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "Area/Well")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "top-link")));
    EXPECT_EQ(read_file(root / "outside/secret.txt"), "not to be copied or deleted");
}

TEST(MoveEachToTrash, ReturnsWhatTheTrashDidNotTakeAndStopsWhenCancelled) {
    FileWork work;
    std::vector<std::string> offered;
    const auto trash = [&](const std::string& path) {
        offered.push_back(path);
        return path != "b";
    };
    EXPECT_EQ(move_each_to_trash({"a", "b", "c"}, work, trash), std::vector<std::string>{"b"});
    EXPECT_EQ(offered, (std::vector<std::string>{"a", "b", "c"}));

    work.progress = [&](const std::string& item, int) { work.cancelled = item == "b"; };
    offered.clear();
    move_each_to_trash({"a", "b", "c"}, work, trash);
    EXPECT_EQ(offered, (std::vector<std::string>{"a", "b"})) << "nothing is offered after the cancel";
}
