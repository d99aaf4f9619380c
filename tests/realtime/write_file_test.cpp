/*
 * Tests that FileStorage::write_file replaces a realtime file completely or not at all. The
 * fixture fills a storage with two parameters and 20000 records, and places an old file in a fresh
 * TempFolder. Each test writes over that file, sometimes under an injected fault: a file size
 * limit, an open descriptor limit, a read-only folder, or a reader holding the file. It then
 * checks that the target is either a readable new file or exactly the old bytes, with no other
 * entry left in the folder. The last test also shows that a ".nolocking" marker in the folder lets
 * the write go ahead while the reader still holds the file.
 */
#include "library/io/input_mapped_file.h"
#include "library/io/os_file.h"
#include "realtime/file_storage.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

class WriteFile : public testing::Test {
protected:
    void SetUp() override {
        storage.add_param({{"", "", ""}, "gas", 0.0f, 100.0f});
        storage.add_param({{"", "", ""}, "depth", 0.0f, 100.0f});
        for (std::uint32_t time = 0; time < 20000; ++time) {
            // Each record's second parameter value is set to its time, so the records differ. The
            // 20000 records make the file far larger than the 150000-byte limits used below.
            storage.values(storage.add_record({time, 1.0f, 2.0f, 3.0f, 4, {}}))[1] = static_cast<float>(time);
        }
        target = folder.write("well.realtim", old_content);
    }

    // The folder must hold exactly one entry, the target, so any sibling file the write made and
    // did not remove fails the test.
    void expect_old_file_only() {
        EXPECT_EQ(read_file(target), old_content);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1)
            << "a temporary file was left";
    }

    TempFolder folder;
    FileStorage storage;
    std::string target;
    const std::string old_content = "the well's file as it was";
};

TEST_F(WriteFile, ReplacesFileKeepingItsPermissions) {
    // The mode is changed before the write and checked after it, so the new file must take the old
    // file's permissions and not a default mode.
    chmod(target.c_str(), 0640);
    storage.write_file(target);

    FileStorage read;
    read.open(target);
    EXPECT_EQ(read.record_count(), 20000);
    struct stat status {};
    stat(target.c_str(), &status);
    // The mask keeps the permission bits and drops the file type bits of st_mode.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "a file was left";
}

TEST_F(WriteFile, FailedWriteLeavesOldFileAndRaisesStreamError) {
    try {
        // FileSizeLimit ignores SIGXFSZ, so passing the limit makes the write fail with an error
        // ("File too large") instead of killing the test process.
        const FileSizeLimit limit(150000); // the file needs about 600000 bytes
        storage.write_file(target);
        FAIL() << "the write past the limit succeeded";
    } catch (const std::runtime_error& error) {
        // The file written and the system's reason.
        const std::string message = error.what();
        // The expected text is the folder followed by ".", so the file the message names lies
        // beside the target with a name starting with "." rather than being "well.realtim" itself.
        EXPECT_TRUE(message.starts_with("Невозможно записать в файл! " + folder.path() + ".")) << message;
        EXPECT_TRUE(message.ends_with(": File too large")) << message;
    }
    expect_old_file_only();
}

TEST_F(WriteFile, TemporaryFileThatCannotBeMadeLeavesOldFile) {
    {
        // The descriptor limit is set to the lowest free descriptor, so the first new open inside
        // write_file fails.
        const NoMoreOpenFiles limit;
        EXPECT_THROW(storage.write_file(target), std::runtime_error);
    }
    EXPECT_EQ(read_file(target), old_content);
}

TEST_F(WriteFile, ReadOnlyFolderLeavesOldFile) {
    // Directory permissions do not stop root, so a 0555 folder would not make the write fail.
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind root; TemporaryFileThatCannotBeMadeLeavesOldFile covers it";
    }
    chmod(folder.path().c_str(), 0555);
    EXPECT_THROW(storage.write_file(target), std::runtime_error);
    // The mode is restored before the checks, whether or not the throw happened, so that the
    // folder can be listed and later removed.
    chmod(folder.path().c_str(), 0755);
    expect_old_file_only();
}

TEST_F(WriteFile, FailedWriteOfNewFileLeavesNoFile) {
    const auto fresh = folder.path() + "fresh.realtim";
    {
        const FileSizeLimit limit(150000);
        EXPECT_THROW(storage.write_file(fresh), std::runtime_error);
    }
    // The target did not exist before, so the only acceptable outcome is that it still does not
    // exist.
    EXPECT_FALSE(std::filesystem::exists(fresh));
}

// The writer waits for the reader until the run is asked to end.
TEST_F(WriteFile, WaitsForNoReaderUnlessFolderHasNoLockingMarker) {
    lib::io::InputMappedFile reader;
    reader.open(target, true);
    std::atomic<bool> stop = false;
    // Setting stop after 200 ms is the only thing that ends the unlimited wait below.
    std::thread asking([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    // A record source that hands every record of the storage to put, for the overload of
    // write_file that takes one together with a lock wait.
    const auto every_record = [&](const RecordVisitor& put) {
        for (std::int32_t i = 0; i < storage.record_count(); ++i)
            put(*storage.record(i));
    };
    try {
        storage.write_file(target, every_record, {lib::io::LockWait::k_unlimited, &stop});
        FAIL() << "the file was written while a reader held it";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), "Невозможно заблокировать файл! " + target + ": программа завершается");
    }
    // The thread is joined before the checks so that it cannot outlive the captured stop flag.
    asking.join();
    expect_old_file_only();

    // The reader is closed only after this write, so the write must succeed while the file is
    // still held.
    folder.write(".nolocking", "");
    storage.write_file(target);
    reader.close();
    FileStorage read;
    read.open(target);
    EXPECT_EQ(read.record_count(), 20000);
}

} // namespace
