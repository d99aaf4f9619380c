// The rescan of a folder that raises no events, on a real folder tree.

#include "cli/package_scan.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

Paths sorted(Paths paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The package's modification time set to the given second, its size kept.
void set_modified(const std::string& path, long second) {
    const timespec times[2] = {{second, 0}, {second, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST(PackageScan, FirstLookFindsThePackagesTheJobWouldTakeAndNothingElse) {
    TempFolder share;
    const auto in = share.path();
    for (const auto* name : {"a.zreg", "b.RAR", "deep/er/c.7z_reg", "deep/d.compr_rt"})
        write_file(in + name, "package");
    for (const auto* name : {"notes.txt", ".hidden.zreg", ".hidden/e.zreg", "deep/x.zreg.part"})
        write_file(in + name, "no package");
    fs::create_directories(in + "f.zreg"); // a folder with a package's name
    write_file(in + "f.zreg/g.zreg", "package");
    write_file(share / "../outside.zreg", "package");
    fs::create_symlink(in + "a.zreg", in + "link.zreg");
    fs::create_directory_symlink(in + "deep", in + "loop");

    PackageScan scan;
    EXPECT_EQ(sorted(scan.changed(in)), sorted({in + "a.zreg", in + "b.RAR", in + "deep/er/c.7z_reg",
                                                in + "deep/d.compr_rt", in + "f.zreg/g.zreg"}));
    EXPECT_EQ(scan.changed(in), Paths{});
    fs::remove(share / "../outside.zreg");
}

// A package counts as changed when its size or its time changed, whatever its content; one that is
// gone is forgotten, so that it is new when it comes back.
TEST(PackageScan, LaterLooksReportWhatChangedInSizeOrTimeAndWhatCameBack) {
    TempFolder share;
    const auto in = share.path();
    write_file(in + "a.zreg", "1234");
    write_file(in + "b.zreg", "1234");
    write_file(in + "c.zreg", "1234");
    set_modified(in + "a.zreg", 1000);
    set_modified(in + "b.zreg", 1000);
    PackageScan scan;
    ASSERT_EQ(scan.changed(in).size(), 3u);

    write_file(in + "a.zreg", "12345"); // grew
    set_modified(in + "a.zreg", 1000);
    write_file(in + "b.zreg", "abcd"); // same size, written later
    set_modified(in + "b.zreg", 1001);
    fs::remove(in + "c.zreg");
    write_file(in + "sub/d.zreg", "new");
    EXPECT_EQ(sorted(scan.changed(in)), sorted({in + "a.zreg", in + "b.zreg", in + "sub/d.zreg"}));

    write_file(in + "c.zreg", "1234");
    fs::create_hard_link(in + "sub/d.zreg", in + "e.zreg");
    EXPECT_EQ(sorted(scan.changed(in)), sorted({in + "c.zreg", in + "e.zreg"}));

    scan.forget(in + "a.zreg");
    EXPECT_EQ(scan.changed(in), Paths{in + "a.zreg"});
}

// A share that is away for a moment: its packages are not new when it is back, unless forgotten
// meanwhile. Looks at a sub-folder keep what is known of the rest.
TEST(PackageScan, FolderThatCannotBeOpenedKeepsWhatWasKnown) {
    TempFolder share;
    const auto in = share.path() + "in/";
    write_file(in + "a.zreg", "1");
    write_file(in + "sub/b.zreg", "2");
    PackageScan scan;
    ASSERT_EQ(scan.changed(in).size(), 2u);
    EXPECT_EQ(scan.changed(in + "sub/"), Paths{});

    fs::rename(in, share.path() + "away");
    EXPECT_EQ(scan.changed(in), Paths{});
    fs::rename(share.path() + "away", in);
    EXPECT_EQ(scan.changed(in), Paths{});
}

} // namespace
