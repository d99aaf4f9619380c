/*
 * Checks the read_fully and write_fully helpers and their offset forms against pipes, temporary
 * files and /dev/full, and checks that a FileDescriptor has one owner. Each result carries done,
 * the bytes moved, and error, the errno of a failure.
 */
#include "library/io/file_descriptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

using lib::io::FileDescriptor;

// A pipe whose two ends are owned by FileDescriptor objects, so both close when the test ends.
struct Pipe {
    Pipe() {
        int ends[2];
        EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
        read = FileDescriptor(ends[0]);
        write = FileDescriptor(ends[1]);
    }
    FileDescriptor read;
    FileDescriptor write;
};

TEST(ReadWriteFully, ReadGoesOnThroughShortReadsUntilTheEnd) {
    Pipe pipe;
    const std::string message = "one piece, then another, then the last";
    // The writer sends five bytes at a time and then closes its end. Without that close,
    // read_fully would never see the end and would block.
    std::thread writer([&] {
        for (std::size_t at = 0; at < message.size(); at += 5) {
            lib::io::write_fully(pipe.write.get(), message.data() + at,
                                 std::min<std::size_t>(5, message.size() - at));
            std::this_thread::yield();
        }
        pipe.write.close();
    });
    // The buffer is ten bytes larger than the message, so the read stops at end of file with done
    // equal to the message length and error 0.
    std::string got(message.size() + 10, '\0');
    const auto read = lib::io::read_fully(pipe.read.get(), got.data(), got.size());
    writer.join();
    EXPECT_EQ(read.error, 0);
    EXPECT_EQ(got.substr(0, read.done), message);
}

TEST(ReadWriteFully, ReadAtAnOffsetLeavesThePositionAndFailuresCarryTheError) {
    char name[] = "/tmp/talvex-fd-XXXXXX";
    const FileDescriptor file(mkstemp(name));
    // The file is unlinked at once: the open descriptor keeps it alive, and nothing is left
    // behind.
    unlink(name);
    ASSERT_TRUE(file.is_open());
    ASSERT_EQ(lib::io::write_fully(file.get(), "0123456789", 10).done, 10u);
    ASSERT_EQ(lseek(file.get(), 2, SEEK_SET), 2);

    char middle[4];
    const auto at = lib::io::read_fully_at(file.get(), middle, sizeof middle, 5);
    EXPECT_EQ(std::string(middle, at.done), "5678");
    char past_end[8];
    // Asking for 8 bytes at offset 8 of a 10-byte file gives the 2 that remain, and the position
    // set to 2 above stays where it was.
    EXPECT_EQ(lib::io::read_fully_at(file.get(), past_end, sizeof past_end, 8).done, 2u);
    EXPECT_EQ(lseek(file.get(), 0, SEEK_CUR), 2);

    const FileDescriptor full(open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full.is_open());
    // /dev/full fails every write with ENOSPC and descriptor -1 fails with EBADF; both errors come
    // back in the result.
    EXPECT_EQ(lib::io::write_fully(full.get(), "x", 1).error, ENOSPC);
    EXPECT_EQ(lib::io::read_fully(-1, middle, sizeof middle).error, EBADF);
}

TEST(ReadWriteFully, WriteAtAnOffsetLeavesThePositionAndGrowsTheFile) {
    // O_TMPFILE gives an unnamed file that disappears when closed.
    const FileDescriptor file(open("/tmp", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600));
    ASSERT_TRUE(file.is_open());
    EXPECT_EQ(lib::io::write_fully_at(file.get(), "0123456789", 10, 0).done, 10u);
    EXPECT_EQ(lib::io::write_fully_at(file.get(), "ab", 2, 4).error, 0);
    // ab overwrites bytes 4 and 5, and xyz at offset 9 overwrites the last byte and grows the file
    // to 12 bytes.
    EXPECT_EQ(lib::io::write_fully_at(file.get(), "xyz", 3, 9).done, 3u);
    EXPECT_EQ(lseek(file.get(), 0, SEEK_CUR), 0);
    char all[16];
    const auto read = lib::io::read_fully(file.get(), all, sizeof all);
    EXPECT_EQ(std::string(all, read.done), "0123ab678xyz");

    const FileDescriptor full(open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full.is_open());
    EXPECT_EQ(lib::io::write_fully_at(full.get(), "x", 1, 0).error, ENOSPC);
}

TEST(FileDescriptor, TheLastOwnerClosesIt) {
    int fd = -1;
    {
        FileDescriptor first(open("/dev/null", O_RDONLY | O_CLOEXEC));
        fd = first.get();
        // After the move only second owns the descriptor: first reports closed, and its close
        // returns 0 without closing fd.
        FileDescriptor second(std::move(first));
        EXPECT_FALSE(first.is_open());
        EXPECT_EQ(second.get(), fd);
        EXPECT_EQ(first.close(), 0);
        EXPECT_NE(fcntl(fd, F_GETFD), -1);
    }
    // Leaving the scope closes fd once, through second.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

} // namespace
