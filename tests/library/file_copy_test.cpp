#include "library/file_copy.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

// The ways the bytes of a copy can move: the kernel's copy_file_range, counting what it moves, and
// stand-ins for file systems where it cannot copy, at once or after a piece, with each error that
// says so, or that take the source for empty (a file whose size the kernel does not know).
struct CopyWay {
    std::string name;
    int error;              // the error of a copy that cannot be made in the kernel; 0: none
    std::uintmax_t from_on; // the bytes the kernel moves before it cannot
    bool kernel_sees_empty;
};

std::vector<CopyWay> copy_ways() {
    std::vector<CopyWay> ways = {{"copy_file_range", 0, 0, false}, {"the kernel sees it empty", 0, 0, true}};
    for (const auto& [error, name] : {std::pair{EXDEV, "EXDEV"}, std::pair{EINVAL, "EINVAL"},
                                      std::pair{ENOSYS, "ENOSYS"}, std::pair{EOPNOTSUPP, "EOPNOTSUPP"}}) {
        ways.push_back({std::string(name) + " at once", error, 0, false});
        ways.push_back({std::string(name) + " after a piece and a half", error, 3 << 19, false});
    }
    return ways;
}

// copy_file_range as the way says, with the bytes the kernel moved counted.
lib::CopyRange copy_range_for(const CopyWay& way, std::uintmax_t& moved_in_kernel) {
    return [&way, &moved_in_kernel](int from, int to, std::size_t size) -> ssize_t {
        if (way.kernel_sees_empty)
            return 0;
        if (way.error != 0 && moved_in_kernel >= way.from_on) {
            errno = way.error;
            return -1;
        }
        if (way.error != 0)
            size = std::min<std::uintmax_t>(size, way.from_on - moved_in_kernel);
        const ssize_t moved = copy_file_range(from, nullptr, to, nullptr, size, 0);
        if (moved > 0)
            moved_in_kernel += static_cast<std::uintmax_t>(moved);
        return moved;
    };
}

TEST(FileUtilities, CopyReportsEachPieceAndAStopLeavesTheTargetAsItWas) {
    TempFolder source, target;
    const std::string contents(5 << 19, 'p'); // two and a half pieces
    source.write("big.las", contents);
    target.write("big.las", "old");
    for (const auto& way : copy_ways()) {
        for (const std::size_t stop_at : {1u, 2u, 3u, 0u}) {
            SCOPED_TRACE(way.name + ", stop at " + std::to_string(stop_at));
            std::vector<std::uintmax_t> seen;
            std::uintmax_t moved_in_kernel = 0;
            const bool whole = lib::copy_regular_file(
                source.path() + "big.las", target.path() + "big.las",
                [&](std::uintmax_t copied) {
                    seen.push_back(copied);
                    return seen.size() != stop_at;
                },
                copy_range_for(way, moved_in_kernel));
            const std::vector<std::uintmax_t> pieces{1 << 20, 2 << 20, 5 << 19};
            EXPECT_EQ(seen,
                      std::vector<std::uintmax_t>(pieces.begin(), pieces.begin() + (stop_at ? stop_at : 3)));
            EXPECT_EQ(whole, stop_at == 0);
            EXPECT_EQ(read_file(target.path() + "big.las"), whole ? contents : "old");
            // Nothing but the target: no temporary copy left behind by a stop.
            EXPECT_EQ(std::distance(fs::directory_iterator(target.path()), fs::directory_iterator()), 1);
            // The kernel moved what it could: all without a stand-in's error, none when it saw nothing.
            if (whole) {
                EXPECT_EQ(moved_in_kernel, way.error != 0          ? way.from_on
                                           : way.kernel_sees_empty ? 0u
                                                                   : contents.size());
            }
            target.write("big.las", "old");
        }
    }
}

// An error of the copy itself (the disk, not the kind of file system) stops it, named with both files.
TEST(FileUtilities, CopyThatTheKernelFailsIsReportedAndLeavesTheTargetAsItWas) {
    TempFolder source, target;
    source.write("big.las", std::string(3 << 19, 'p'));
    target.write("big.las", "old");
    const lib::CopyRange failing = [](int, int, std::size_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    try {
        lib::copy_regular_file(source.path() + "big.las", target.path() + "big.las", {}, failing);
        FAIL() << "the copy did not fail";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), "Невозможно скопировать файл " + source.path() + "big.las в " +
                                    target.path() + "big.las: " + std::strerror(EIO));
    }
    EXPECT_EQ(read_file(target.path() + "big.las"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(target.path()), fs::directory_iterator()), 1);
}

} // namespace
