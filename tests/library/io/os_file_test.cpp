/*
 * Tests for OSFile run each open, seek, read and write against real files in a TempFolder and
 * compare the results with expected bytes and exception messages. seconds_until_throw times a call
 * that must throw std::runtime_error, so a test can tell an immediate failure from one that keeps
 * retrying for about two seconds. Lock tests open the same path twice in this process, or from a
 * second thread, to stand for two processes. The holder keeps its lock until it is closed or
 * destroyed, and the contender's state is checked after its failed or delayed open.
 */
#include "library/io/os_file.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using lib::io::OpenMode;
using lib::io::OSFile;
using Clock = std::chrono::steady_clock;

// Runs action, which must throw std::runtime_error with the message; returns the seconds it took.
double seconds_until_throw(const std::function<void()>& action, const std::string& message) {
    // The clock starts before the call so the measured time includes any retrying inside it;
    // steady_clock cannot jump when the wall clock is changed.
    const auto start = Clock::now();
    try {
        action();
        // Reaching here means action returned normally; the failure is recorded without stopping
        // the test, and the elapsed time is still returned.
        ADD_FAILURE() << "no exception, expected \"" << message << "\"";
    } catch (const std::runtime_error& error) {
        // Only std::runtime_error is caught here; any other exception leaves this function and
        // gtest reports it as a failure of the test.
        EXPECT_EQ(error.what(), message);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(OSFile, MissingFileOrFolderFailsAtOnceWithoutRetrying) {
    TempFolder folder;
    const std::string file = folder.write("plain.bin");
    // Three ways to be missing: an absent file, a chain of absent folders, and a path that uses an
    // existing regular file as a folder. All must give the same message.
    for (const std::string& path : {folder.path() + "missing.bin", folder.path() + "no/such/folder/x.bin",
                                    file + "/below-a-file.bin"}) {
        SCOPED_TRACE(path);
        OSFile os_file;
        // Under half a second shows that no retry loop ran, unlike the two-second retry in the
        // next test.
        EXPECT_LT(seconds_until_throw([&] { os_file.open(path, OpenMode::read, false); }, "Файл не найден!"),
                  0.5);
        // A failed open leaves no descriptor behind: handle() reports -1.
        EXPECT_EQ(os_file.handle(), -1);
    }
}

TEST(OSFile, FileThatCannotBeOpenedIsRetriedForAboutTwoSeconds) {
    TempFolder folder;
    // The folder exists but cannot be opened for create, so this is not a missing file and the
    // open keeps retrying. 1.8 s leaves slack below the two seconds.
    const std::string directory = folder.make_folder("a-folder");
    OSFile file;
    const double waited = seconds_until_throw([&] { file.open(directory, OpenMode::create, false); },
                                              "Невозможно открыть файл!");
    EXPECT_GE(waited, 1.8);
    EXPECT_EQ(file.handle(), -1);
}

TEST(OSFile, CreateEmptiesAndAppendKeepsAndMovesToTheEnd) {
    TempFolder folder;
    const std::string path = folder.write("data.bin", "old content");
    {
        OSFile file;
        file.open(path, OpenMode::append, false);
        // In append mode the position already sits at the end: seek(0, 2) moves by zero from the
        // current position and returns 11, the length of "old content".
        EXPECT_EQ(file.seek(0, 2), 11u);
        file.write("+tail", 5);
    }
    // The inner scope has ended and destroyed the OSFile before read_file looks at the bytes.
    EXPECT_EQ(read_file(path), "old content+tail");
    {
        OSFile file;
        file.open(path, OpenMode::create, false);
        // Create truncates: the 11 old bytes are gone before anything is written.
        EXPECT_EQ(file.size(), 0u);
        file.write("new", 3);
    }
    EXPECT_EQ(read_file(path), "new");
    // Both writing modes must also make a file that does not exist yet, and take the lock when
    // given true.
    for (const OpenMode mode : {OpenMode::create, OpenMode::append}) {
        // The mode's integer value gives each pass of the loop its own file name.
        const std::string fresh = folder.path() + "fresh" + std::to_string(static_cast<int>(mode));
        OSFile file;
        file.open(fresh, mode, true);
        EXPECT_TRUE(file.locked());
        EXPECT_TRUE(std::filesystem::exists(fresh));
    }
}

TEST(OSFile, SeekCountsFromTheEndForOriginOneAndFromTheCurrentPositionForTwo) {
    TempFolder folder;
    const std::string path = folder.write("ten.bin", "0123456789");
    OSFile file;
    file.open(path, OpenMode::append, false);
    EXPECT_EQ(file.size(), 10u);
    // Origin 1 counts from the end: 10 - 3 = 7.
    EXPECT_EQ(file.seek(-3, 1), 7u);
    // Origin 2 counts from the current position 7: 7 - 2 = 5.
    EXPECT_EQ(file.seek(-2, 2), 5u);
    EXPECT_EQ(file.seek(4, 0), 4u);
    // An origin outside 0..2 is taken as absolute here: offset 6 gives position 6.
    EXPECT_EQ(file.seek(6, 9), 6u);
    // Writing at 6 overwrites bytes 6 and 7 in place, even though the file was opened in append
    // mode, so the size stays 10.
    file.write("ab", 2);
    EXPECT_EQ(read_file(path), "012345ab89");
}

// Sizes and positions are 64-bit: a sparse file of more than 4 GiB, which takes no disk space.
TEST(OSFile, SizeSeekAndReadAtPastFourGiB) {
    // 4 GiB is 4294967296, one more than the largest 32-bit unsigned value, so a 32-bit size or
    // offset would wrap.
    constexpr std::int64_t four_gib = std::int64_t{4} << 30;
    TempFolder folder;
    const std::string path = folder.path() + "large.bin";
    // The expectations below place "tail" at offset four_gib, after a hole of zero bytes, so the
    // size is four_gib + 4.
    write_sparse_file(path, "head", four_gib, "tail");
    OSFile file;
    file.open(path, OpenMode::read, false);
    EXPECT_EQ(file.size(), four_gib + 4);
    EXPECT_EQ(file.seek(-4, 1), four_gib);
    char bytes[8] = {};
    // Eight bytes asked for from four_gib - 2 reach past the end: two hole bytes plus the four of
    // "tail" give 6.
    EXPECT_EQ(file.read_at(bytes, 8, four_gib - 2), 6u) << "fewer bytes only where the file ends";
    EXPECT_EQ(std::string(bytes, 6), std::string("\0\0tail", 6));
    // Reading at the exact end returns 0 and does not throw.
    EXPECT_EQ(file.read_at(bytes, 8, four_gib + 4), 0u);

    file.open(folder.path(), OpenMode::read, false); // a folder opens, but cannot be read
    // The elapsed time is not used; only the message is checked.
    seconds_until_throw([&] { file.read_at(bytes, 1, 0); }, "Невозможно прочитать файл!");
}

// The lock belongs to the open file, so a second open of the same path in this process stands for
// another process exactly.
struct LockCase {
    // Used as the suffix of the instance's test name.
    const char* name;
    // Mode of the first open, which takes the lock and keeps it.
    OpenMode holder;
    // Mode of the second open, which must fail to lock.
    OpenMode contender;
};

class OSFileLock : public ::testing::TestWithParam<LockCase> {};

// A reader waits about 2 s by itself; a writer waits for readers without a limit, so here it is given
// the same limit.
TEST_P(OSFileLock, HeldLockIsRetriedForAboutTwoSecondsAndTheFileKeepsItsContent) {
    TempFolder folder;
    const std::string path = folder.write("well.realtim", "records");
    OSFile holder;
    // The holder locks first and keeps the lock for the whole conflict.
    holder.open(path, GetParam().holder, true);

    OSFile contender;
    // A reading contender passes true and relies on its own wait; a writing contender gets an
    // explicit 2000 ms LockWait so the test can end.
    const auto open_contender = [&] {
        if (GetParam().contender == OpenMode::read)
            contender.open(path, OpenMode::read, true);
        else
            contender.open(path, GetParam().contender, lib::io::LockWait{std::chrono::milliseconds(2000)});
    };
    const double waited = seconds_until_throw(open_contender, "Невозможно заблокировать файл!");
    EXPECT_GE(waited, 1.8);
    // A lock failure differs from an open failure: the descriptor stays open and only locked() is
    // false.
    EXPECT_NE(contender.handle(), -1) << "the file stays open, unlocked";
    EXPECT_FALSE(contender.locked());
    // Even for a create contender, the content stays as it was when the lock is not obtained.
    EXPECT_EQ(read_file(path), "records") << "a file in use must not be emptied";

    // Once the holder closes, the same contender object reopens the path and this time gets the
    // lock.
    holder.close();
    contender.open(path, GetParam().contender, true);
    EXPECT_TRUE(contender.locked());
}

// Three conflicting pairs; two readers do not conflict, as ReadersShareTheLock shows. Each
// instance is named by LockCase::name, not by an index.
INSTANTIATE_TEST_SUITE_P(Conflicts, OSFileLock,
                         ::testing::Values(LockCase{"WriterAgainstWriter", OpenMode::append,
                                                    OpenMode::create},
                                           LockCase{"ReaderAgainstWriter", OpenMode::read, OpenMode::create},
                                           LockCase{"WriterAgainstReader", OpenMode::append, OpenMode::read}),
                         [](const auto& info) { return std::string(info.param.name); });

// A merge waits for a reader however long it reads, until the run is asked to end.
TEST(OSFile, AWriterWaitsForAReaderWithoutLimitUntilTheRunIsAskedToEnd) {
    TempFolder folder;
    const std::string path = folder.write("well.realtim", "records");
    // Two passes: with false the reader closes after 2.5 s and the writer must succeed; with true
    // stop is set after 0.1 s and the writer must give up.
    for (const bool asked_to_end : {false, true}) {
        SCOPED_TRACE(asked_to_end ? "asked to end" : "reader lets go");
        OSFile reader;
        reader.open(path, OpenMode::read, true);
        std::atomic<bool> stop = false;
        std::thread ending([&] {
            // 2500 ms is longer than a reader's own wait of about 2 s, so a success shows the
            // writer's wait had no such bound.
            std::this_thread::sleep_for(std::chrono::milliseconds(asked_to_end ? 100 : 2500));
            if (asked_to_end)
                stop = true;
            else
                reader.close();
        });
        // k_unlimited removes the time bound; the stop flag is then the only other way the wait
        // ends.
        const lib::io::LockWait until_asked_to_end{lib::io::LockWait::k_unlimited, &stop};
        OSFile writer;
        const auto start = Clock::now();
        if (asked_to_end) {
            seconds_until_throw([&] { writer.open(path, OpenMode::append, until_asked_to_end); },
                                "Невозможно заблокировать файл! " + path + ": программа завершается");
            EXPECT_FALSE(writer.locked());
        } else {
            EXPECT_NO_THROW(writer.open(path, OpenMode::append, until_asked_to_end));
            EXPECT_TRUE(writer.locked());
            EXPECT_GE(std::chrono::duration<double>(Clock::now() - start).count(), 2.4)
                << "longer than a reader's own wait";
        }
        // Joined in both passes before the next pass begins, so the thread never outlives reader
        // or stop.
        ending.join();
    }
}

// A waiting writer keeps new readers out, so that readers coming and going never starve it.
TEST(OSFile, AWaitingWriterKeepsNewReadersOut) {
    TempFolder folder;
    const std::string path = folder.write("well.realtim", "records");
    OSFile first_reader;
    first_reader.open(path, OpenMode::read, true);
    std::atomic<bool> writer_locked = false;
    // The writer queues behind first_reader with a bound of 5 s.
    std::thread writer([&] {
        OSFile file;
        file.open(path, OpenMode::append, lib::io::LockWait{std::chrono::milliseconds(5000)});
        writer_locked = true;
    });
    // The pause gives the writer time to start waiting before the second reader tries.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    OSFile second_reader;
    // Readers normally share the lock, yet this one fails within its 200 ms because a writer is
    // waiting.
    seconds_until_throw(
        [&] { second_reader.open(path, OpenMode::read, lib::io::LockWait{std::chrono::milliseconds(200)}); },
        "Невозможно заблокировать файл!");
    EXPECT_FALSE(writer_locked);
    // Closing the first reader lets the writer in; its OSFile is destroyed when the thread
    // function returns, and join waits for that.
    first_reader.close();
    writer.join();
    EXPECT_TRUE(writer_locked);
    second_reader.open(path, OpenMode::read, true); // the writer is done
    EXPECT_TRUE(second_reader.locked());
}

TEST(OSFile, ReadersShareTheLock) {
    TempFolder folder;
    const std::string path = folder.write("well.realtim");
    OSFile first;
    OSFile second;
    first.open(path, OpenMode::read, true);
    second.open(path, OpenMode::read, true);
    EXPECT_TRUE(first.locked());
    EXPECT_TRUE(second.locked());
}

TEST(OSFile, WriteFailuresAreReported) {
    OSFile file;
    file.close(); // nothing open: does nothing
    EXPECT_EQ(file.handle(), -1);
    // write and sync give the same message when no file is open.
    seconds_until_throw([&] { file.write("x", 1); }, "Попытка записи в файл с дескриптором 0xFFFFFFFF!");
    seconds_until_throw([&] { file.sync(); }, "Попытка записи в файл с дескриптором 0xFFFFFFFF!");

    file.open("/dev/full", OpenMode::append, false); // every write finds the device full
    // The message joins the fixed text, the path and the system's error text for the failed write.
    seconds_until_throw([&] { file.write("x", 1); },
                        "Невозможно записать в файл! /dev/full: No space left on device");
}

} // namespace
