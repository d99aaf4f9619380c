// The copy and deletion behind the file commands, on real folders: byte-for-byte copies, links
// copied and removed as links, a cancelled copy that leaves no half-written file.

#include "app/file_work.h"
#include "pipeline/well_lock.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A well folder with a nested folder, an empty file, a larger file and links out of the well.
std::string make_well(const TempFolder& root) {
    // 3 MiB of data plus three more bytes, so copying this file takes more than one progress step.
    root.write("Area/Well/12.realtim", std::string(3 << 20, 'r') + "end");
    root.write("Area/Well/notes.txt", "заметки");
    root.write("Area/Well/empty.rac", "");
    root.write("Area/Well/nested/deeper/3.realdep", "depth");
    // The links below point here; the tests check that this file is neither copied as content nor
    // deleted.
    root.write("outside/secret.txt", "not to be copied or deleted");
    fs::create_symlink(root / "outside/secret.txt", root / "Area/Well/link-to-file");
    fs::create_symlink(root / "outside", root / "Area/Well/link-to-folder");
    // Returned with a trailing slash, the form copy_into is given for a source folder.
    return root / "Area/Well/";
}

} // namespace

TEST(CopyInto, AWellFolderArrivesWholeWithLinksCopiedAsLinks) {
    TempFolder root;
    const auto well = make_well(root);
    root.make_folder("D");
    // A mode other than the default makes the permission check below mean something.
    chmod((root / "Area/Well/notes.txt").c_str(), 0640);
    FileWork work;
    copy_into({well}, root / "D/", work);

    EXPECT_TRUE(work.problems.empty());
    // The copy matches the source in every name and content, including the empty file and the
    // nested folders.
    EXPECT_EQ(folder_tree(root / "D/Well"), folder_tree(root / "Area/Well"));
    EXPECT_TRUE(fs::is_symlink(root / "D/Well/link-to-folder")) << "a link to a folder is not followed";
    EXPECT_EQ(fs::status(root / "D/Well/notes.txt").permissions(),
              fs::status(root / "Area/Well/notes.txt").permissions());
    // Modification times are carried over as well as bytes and permissions.
    EXPECT_EQ(fs::last_write_time(root / "D/Well/12.realtim"),
              fs::last_write_time(root / "Area/Well/12.realtim"));
}

TEST(CopyInto, MergesIntoAFolderOfTheSameNameReplacingFilesAndLinks) {
    TempFolder root;
    const auto well = make_well(root);
    root.write("D/Well/notes.txt", "old");
    root.write("D/Well/kept.txt", "kept");
    // A link with a relative target that does not exist already sits where the source has its
    // link; it must be replaced, not followed.
    fs::create_symlink("elsewhere", root / "D/Well/link-to-file");
    FileWork work;
    copy_into({well}, root / "D/", work);

    EXPECT_TRUE(work.problems.empty());
    EXPECT_EQ(read_file(root / "D/Well/notes.txt"), "заметки");
    // A merge keeps files that exist only in the destination.
    EXPECT_EQ(read_file(root / "D/Well/kept.txt"), "kept");
    // The replaced link points where the source link points.
    EXPECT_EQ(fs::read_symlink(root / "D/Well/link-to-file"), root / "outside/secret.txt");
}

TEST(CopyInto, ACancelledCopyKeepsWhatWasCopiedAndLeavesNoPartOfTheRest) {
    TempFolder root;
    // Three files of 3 MiB each, each filled with its own letter, so a partial copy would show up
    // as a byte mismatch.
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
    // The second file was being written when the cancel came, so neither it nor any temporary file
    // may stay, and the third is never started.
    EXPECT_EQ(copied.size(), 1u) << "only the first file, and no temporary file";
    for (const auto& [name, bytes] : copied)
        EXPECT_EQ(bytes, read_file(root / "src/" + name)) << name;
}

TEST(CopyInto, RefusesAFolderIntoItselfAndPassesOverAnItemAlreadyThere) {
    TempFolder root;
    root.write("Area/Well/1.realtim", "x");
    root.write("in/p.zreg", "package");
    FileWork work;
    // The first call asks to copy "Area" into a folder inside itself, which is refused, while
    // "p.zreg" from the same call is still copied into the well.
    copy_into({root / "Area", root / "in/p.zreg"}, root / "Area/Well/", work);
    // Copying a file into the folder it already sits in is passed over without adding a problem.
    copy_into({root / "in/p.zreg"}, root / "in/", work);

    ASSERT_EQ(work.problems.size(), 1u);
    EXPECT_NE(work.problems[0].find(root / "Area"), std::string::npos);
    // folder_tree gives a folder the content "/", so "Area" holds only the well, its file and the
    // copied package.
    EXPECT_EQ(folder_tree(root / "Area"),
              (std::map<std::string, std::string>{
                  {"Well", "/"}, {"Well/1.realtim", "x"}, {"Well/p.zreg", "package"}}));
    EXPECT_EQ(read_file(root / "in/p.zreg"), "package");
}

TEST(CopyInto, AFileThatCannotTakeItsPlaceIsNamedAndTheRestGoesOn) {
    TempFolder root;
    root.write("src/a.txt", "a");
    root.write("src/b.txt", "b");
    // A folder stands where "a.txt" would be written.
    root.make_folder("D/src/a.txt"); // a folder where the file would go
    FileWork work;
    copy_into({root / "src"}, root / "D/", work);

    ASSERT_EQ(work.problems.size(), 1u);
    // The problem names the destination path that could not be replaced, and "b.txt" is still
    // copied.
    EXPECT_NE(work.problems[0].find(root / "D/src/a.txt"), std::string::npos);
    EXPECT_EQ(read_file(root / "D/src/b.txt"), "b");
}

TEST(DeleteForGood, RemovesLinksAsLinksAndNeverWhatTheyPointTo) {
    TempFolder root;
    make_well(root);
    fs::create_symlink(root / "outside", root / "top-link");
    FileWork work;
    // One well holds links to a file and to a folder outside it; "top-link" is itself a link
    // passed in as an item to delete.
    delete_for_good({root / "Area/Well", root / "top-link"}, work);

    EXPECT_TRUE(work.problems.empty());
    // symlink_status looks at the entry itself, so a link left behind would still count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "Area/Well")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "top-link")));
    // Removing the links never reaches the file they point to.
    EXPECT_EQ(read_file(root / "outside/secret.txt"), "not to be copied or deleted");
}

TEST(MoveEachToTrash, ReturnsWhatTheTrashDidNotTakeAndStopsWhenCancelled) {
    FileWork work;
    std::vector<std::string> offered;
    const auto trash = [&](const std::string& path) {
        offered.push_back(path);
        return path != "b";
    };
    // Every item is offered, and only the refused one comes back.
    EXPECT_EQ(move_each_to_trash({"a", "b", "c"}, work, trash), std::vector<std::string>{"b"});
    EXPECT_EQ(offered, (std::vector<std::string>{"a", "b", "c"}));

    // The cancel is raised while "b" is being reported; "b" is still offered and only the items
    // after it are skipped.
    work.progress = [&](const std::string& item, int) { work.cancelled = item == "b"; };
    offered.clear();
    move_each_to_trash({"a", "b", "c"}, work, trash);
    EXPECT_EQ(offered, (std::vector<std::string>{"a", "b"})) << "nothing is offered after the cancel";
}

// A link where the copied folder, or a folder inside it, would go is a conflict: nothing is written
// where it points.
TEST(CopyInto, ALinkWhereAFolderWouldGoIsAConflictAndNeverFollowed) {
    // The link is placed either where the whole copied folder would go or where a folder inside it
    // would go.
    const std::vector<std::pair<std::string, std::string>> links = {{"D/Well", "the copied folder"},
                                                                    {"D/Well/nested", "a folder inside it"}};
    for (const auto& [link, what] : links) {
        TempFolder root;
        const auto well = make_well(root);
        root.make_folder("D/Well");
        root.make_folder("elsewhere");
        // Removes the empty "D/Well" folder just made; for "D/Well/nested" nothing exists yet and
        // the call does nothing.
        fs::remove(root / link);
        fs::create_symlink(root / "elsewhere", root / link);
        FileWork work;
        copy_into({well}, root / "D/", work);

        // Exactly one problem, which names the link.
        ASSERT_EQ(work.problems.size(), 1u) << what;
        EXPECT_NE(work.problems[0].find(root / link), std::string::npos) << what;
        // "elsewhere" stays empty, so nothing was written through the link, and the link itself is
        // left in place.
        EXPECT_TRUE(fs::is_empty(root / "elsewhere")) << what;
        EXPECT_TRUE(fs::is_symlink(root / link)) << what;
    }
}

// A folder that cannot be listed is a problem named in the result; the rest is copied.
TEST(CopyInto, AFolderThatCannotBeListedIsAProblemAndTheRestIsCopied) {
    // Permission bits do not stop root from listing a folder, so the test would prove nothing
    // under root.
    if (geteuid() == 0)
        GTEST_SKIP() << "root lists any folder";
    TempFolder root;
    const auto well = make_well(root);
    root.make_folder("D");
    // Mode 0 makes "nested" impossible to list.
    chmod((root / "Area/Well/nested").c_str(), 0);
    FileWork work;
    copy_into({well}, root / "D/", work);
    // The mode is restored before any ASSERT can return from the test, so the folder can still be
    // removed afterwards.
    chmod((root / "Area/Well/nested").c_str(), 0755);

    ASSERT_EQ(work.problems.size(), 1u);
    EXPECT_NE(work.problems[0].find("nested"), std::string::npos);
    // Files outside the unreadable folder are copied all the same.
    EXPECT_EQ(read_file(root / "D/Well/notes.txt"), "заметки");
}

// A merge of another run holds the well's lock while it appends; the copy and the deletion wait
// for it, so the copy holds the whole appended file and the deletion leaves nothing half merged.
TEST(FileWorkOnAWell, WaitsForTheMergeInProgress) {
    const std::vector<std::pair<std::string, std::function<void(const std::string&, FileWork&)>>> operations =
        {
            {"copy",
             [](const std::string& well, FileWork& work) { copy_into({well}, well + "../../D/", work); }},
            {"delete", [](const std::string& well, FileWork& work) { delete_for_good({well}, work); }},
        };
    for (const auto& [name, operation] : operations) {
        TempFolder root;
        const auto well = make_well(root);
        root.make_folder("D");
        std::thread worker;
        std::atomic<bool> done{false};
        {
            // The lock is taken before the first write, and the worker is started while it is
            // held.
            WellLock merge(root / "Area/Well");
            write_file(root / "Area/Well/12.realtim", "first half ");
            // The init-capture copies the operation, because a structured binding cannot be
            // captured directly before C++20.
            worker = std::thread([&, operation = operation] {
                FileWork work;
                operation(well, work);
                done = true;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(200)); // long enough to finish unlocked
            // Still not done after the wait means the operation is waiting for the lock.
            EXPECT_FALSE(done) << name;
            // The append is made while the lock is still held; the lock is released at the end of
            // this block, and only then can the worker go on.
            std::ofstream(root / "Area/Well/12.realtim", std::ios::app) << "second half";
        }
        worker.join();
        // The copy must hold both halves; the deletion must have removed the whole well once the
        // lock was free.
        if (name == "copy")
            EXPECT_EQ(read_file(root / "D/Well/12.realtim"), "first half second half");
        else
            EXPECT_FALSE(fs::exists(root / "Area/Well"));
    }
}
