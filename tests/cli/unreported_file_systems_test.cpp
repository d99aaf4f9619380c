// Which file systems the watcher looks through on a timer, because their folders raise no events
// for what other computers write.

#include "cli/folder_watch.h"
#include "cli/polled_folders.h"
#include "library/unreported_file_systems.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

TEST(UnreportedFileSystems, NetworkClusterAndUserSpaceFileSystemsArePolledLocalOnesAreNot) {
    const struct {
        long type;
        const char* name; // nothing: its events are complete
    } cases[] = {
        {0xFF534D42, "CIFS/SMB"}, // cifs
        {0xFE534D42, "SMB2"},     // smb3 as the kernel's client names it
        {0x517B, "SMB"},
        {0x6969, "NFS"},
        {0x65735546, "FUSE"}, // sshfs, rclone, virtiofs
        {0x00C36400, "Ceph"},
        {0x01021997, "9P"},
        {0x5346414F, "AFS"},
        {0x01161970, "GFS2"},
        {0x7461636F, "OCFS2"},
        {0x786F4256, "VirtualBox shared folder"},
        {0xEF53, nullptr},     // ext2, ext3, ext4
        {0x58465342, nullptr}, // xfs
        {0x9123683E, nullptr}, // btrfs
        {0x01021994, nullptr}, // tmpfs
        {0x794C7630, nullptr}, // overlayfs
        {0x2FC12FC1, nullptr}, // zfs
        {0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const auto name = lib::unreported_file_system(c.type);
        if (c.name)
            EXPECT_EQ(name, std::optional<std::string_view>(c.name));
        else
            EXPECT_EQ(name, std::nullopt);
    }
}

// The same file systems as the mount table names them; "fusectl", the control file system of FUSE,
// is local.
TEST(UnreportedFileSystems, MountTypesNameTheSameFileSystems) {
    const std::pair<const char*, const char*> cases[] = {
        {"cifs", "CIFS/SMB"}, {"smb3", "SMB2"},       {"nfs", "NFS"},
        {"nfs4", "NFS"},      {"fuse.sshfs", "FUSE"}, {"fuse", "FUSE"},
        {"virtiofs", "FUSE"}, {"9p", "9P"},           {"vboxsf", "VirtualBox shared folder"},
        {"ext4", nullptr},    {"tmpfs", nullptr},     {"fusectl", nullptr},
        {"nfsd", nullptr},    {"", nullptr},
    };
    for (const auto& [type, name] : cases) {
        SCOPED_TRACE(type);
        if (name)
            EXPECT_EQ(lib::unreported_mount_type(type), std::optional<std::string_view>(name));
        else
            EXPECT_EQ(lib::unreported_mount_type(type), std::nullopt);
    }
}

// The temporary folder is local (tmpfs or a disk) in the test environment.
TEST(UnreportedFileSystems, LocalInputFolderIsPolledOnlyWhenEveryFolderIsToBe) {
    TempFolder input;
    EXPECT_TRUE(folders_to_poll(input.path(), false).empty());
    const auto forced = folders_to_poll(input.path(), true);
    ASSERT_EQ(forced.size(), 1u);
    EXPECT_EQ(forced[0].folder, input.path());
    EXPECT_NE(forced[0].reason.find("TALVEX2_FORCE_POLLING"), std::string::npos);
    EXPECT_TRUE(folders_to_poll(input.path() + "missing/", true).empty());
}

// A folder whose file system does not answer (statfs fails: a FUSE share whose process died is "not
// connected"; here a loop of symbolic links stands in for it) is looked at on the timer and told.
TEST(UnreportedFileSystems, FolderWhoseFileSystemDoesNotAnswerIsPolledSayingSo) {
    TempFolder root;
    std::filesystem::create_symlink(root / "b", root / "a");
    std::filesystem::create_symlink(root / "a", root / "b");
    const auto polled = folders_to_poll(root / "a/", false);
    ASSERT_EQ(polled.size(), 1u);
    EXPECT_EQ(polled[0].folder, root / "a/");
    EXPECT_EQ(polled[0].reason, std::string("файловая система не отвечает: ") + std::strerror(ELOOP));
}

// The mount table as the kernel keeps it: /proc is mounted below the root, also when the root is
// reached through a link; nothing is mounted in a fresh temporary folder.
TEST(UnreportedFileSystems, MountPointsBelowAFolderAreNamedUnderIt) {
    TempFolder root;
    std::filesystem::create_directory(root / "empty");
    std::filesystem::create_directory_symlink("/", root / "link");
    const struct {
        std::string folder;
        std::string mount_point; // empty: none below it
    } cases[] = {
        {"/", "/proc/"},
        {root / "link/", root / "link/proc/"},
        {root / "empty/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const auto below = mount_points_below(c.folder);
        if (c.mount_point.empty())
            EXPECT_TRUE(below.empty());
        else
            EXPECT_NE(std::find(below.begin(), below.end(), c.mount_point), below.end());
        for (const auto& point : below)
            EXPECT_TRUE(point.starts_with(c.folder) && point != c.folder) << point;
    }
}

// A share mounted below the input folder is never listed by the watch of the input folder, which
// runs on the watcher's own thread, where a share that stops answering would hold it up: the mount
// table alone names it, and its packages are left to the looks on the timer. A local disk mounted
// there is listed. A mount table written here stands in for the kernel's.
TEST(UnreportedFileSystems, SharesMountedBelowTheInputFolderAreLeftOutOfTheWatch) {
    TempFolder root;
    const auto input = root / "in/";
    for (const char* package : {"in/share/a.zreg", "in/disk/b.zreg", "in/c.zreg"}) {
        std::filesystem::create_directories(std::filesystem::path(root / package).parent_path());
        write_file(root / package, "package");
    }
    const auto real = std::filesystem::canonical(input).string();
    write_file(root / "mounts",
               "server:/export " + real + "/share nfs4 rw 0 0\n/dev/sdb1 " + real + "/disk ext4 rw 0 0\n");
    const auto mounts = root / "mounts";
    EXPECT_EQ(share_mount_points_below(input, mounts.c_str()), std::vector<std::string>{input + "share/"});
    EXPECT_EQ(mount_points_below(input, mounts.c_str()),
              (std::vector<std::string>{input + "share/", input + "disk/"}));

    FolderWatch watch(input, mounts);
    auto packages = watch.start().packages;
    std::sort(packages.begin(), packages.end());
    EXPECT_EQ(packages, (std::vector<std::string>{input + "c.zreg", input + "disk/b.zreg"}));
}

// An input folder on a share, also when reached through a link, is not watched at all: its listing
// would hold up the watcher's own thread when the share stops answering, and the looks on the timer
// find its packages. Once the share is unmounted, the folder is watched and listed whole.
TEST(UnreportedFileSystems, InputFolderOnAShareIsLeftToTheLooksOnTheTimer) {
    TempFolder root;
    write_file(root / "in/a.zreg", "package");
    std::filesystem::create_directory_symlink(root / "in", root / "link");
    const auto mounts = root / "mounts";
    write_file(mounts,
               "server:/export " + std::filesystem::canonical(root / "in").string() + " nfs4 rw 0 0\n");
    for (const char* folder : {"in/", "link/", "in/sub/../", "link/sub/"})
        EXPECT_TRUE(lies_on_share(root / folder, mounts.c_str())) << folder;
    EXPECT_FALSE(lies_on_share(root.path(), mounts.c_str()));
    EXPECT_FALSE(lies_on_share(root / "in/", (root / "none").c_str()));

    FolderWatch watch(root / "link/", mounts);
    EXPECT_TRUE(watch.start().packages.empty());
    write_file(mounts, "");
    EXPECT_EQ(watch.mounts_changed().packages, std::vector<std::string>{root / "link/a.zreg"});
}

} // namespace
