// An append cut off in the middle of writing (here by the file-size limit, whose signal ends the
// process as a kill or a crash would) leaves a torn file that its journal puts back.

#include "realtime/file_storage.h"
#include "realtime/sector_file_append.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A file written by the storage: two parameters, records at times 1 to count, text values.
void write_well_file(const std::string& path, std::uint32_t count) {
    FileStorage storage;
    storage.add_param({{"A", "", ""}, "a", 0, 10});
    storage.add_param({{"B", "", ""}, "b", 0, 10});
    for (std::uint32_t time = 1; time <= count; ++time) {
        const auto index = storage.add_record({time, 1.0f, 2.0f, 3.0f, 4, {}});
        storage.values(index)[1] = static_cast<float>(time);
    }
    storage.text_values.set("well", "7");
    storage.write_file(path);
}

// Appends 1000 records to the file of `count` records at path in a child process that the file-size
// limit ends once the file has grown by `room` bytes: a torn append that leaves its journal.
void kill_an_append(const std::string& path, std::uint32_t count, std::int64_t room) {
    const auto records_end = *records_end_after(path, static_cast<std::int32_t>(count));
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        FileStorage additions;
        if (!read_parameters_and_texts(path, records_end, additions))
            _exit(1);
        for (std::uint32_t time = 2000; time < 3000; ++time)
            additions.add_record({time, 0, 0, 0, 0, {}});
        additions.text_values.set("well", "8");
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{static_cast<rlim_t>(size + room), RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        append_records(path, records_end, additions, 0);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
    ASSERT_TRUE(std::filesystem::exists(append_journal_path(path)));
}

TEST(SectorFileAppend, AnAppendCutOffMidWritePutsTheOldFileBack) {
    TempFolder folder;
    const auto path = folder / "x.realtim";
    write_well_file(path, 100);
    const auto old_bytes = read_file(path);
    // Writing past this ends the process in the middle of the new records.
    kill_an_append(path, 100, 5000);
    ASSERT_NE(read_file(path), old_bytes);

    EXPECT_EQ(restore_interrupted_append(path), std::nullopt);
    EXPECT_EQ(read_file(path), old_bytes);
    EXPECT_FALSE(std::filesystem::exists(append_journal_path(path)));
}

// Writes bytes into the file in place, as `cp` over it does: the inode stays.
void copy_over(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string well_file_bytes(std::uint32_t count) {
    TempFolder other;
    write_well_file(other / "w", count);
    return read_file(other / "w");
}

// A journal is tied to what its file holds, not to the file's device and inode: one that does not
// belong to the file standing there now is never applied nor dropped, but set aside and reported.
TEST(SectorFileAppend, AJournalThatDoesNotBelongToTheFileIsSetAsideUnapplied) {
    const struct {
        const char* what;
        std::function<void(const std::string&)> after_the_kill;
    } cases[] = {
        {"another well's file copied over it, in place",
         [](const std::string& path) { copy_over(path, well_file_bytes(3)); }},
        {"a later copy of the same well copied over it: the same bytes before the append point, more "
         "records after them",
         [](const std::string& path) { copy_over(path, well_file_bytes(2000)); }},
        {"replaced by another file", [](const std::string& path) { write_well_file(path, 3); }},
        {"removed", [](const std::string& path) { std::filesystem::remove(path); }},
        {"cut short before its append point",
         [](const std::string& path) { copy_over(path, read_file(path).substr(0, 100)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const auto path = folder / "x.realtim";
        write_well_file(path, 100);
        kill_an_append(path, 100, 5000);
        const auto journal = read_file(append_journal_path(path));
        c.after_the_kill(path);
        const bool present = std::filesystem::exists(path);
        const auto standing = present ? read_file(path) : std::string();

        const auto said = restore_interrupted_append(path);
        EXPECT_EQ(std::filesystem::exists(path), present);
        if (present) {
            EXPECT_EQ(read_file(path), standing);
        }
        EXPECT_FALSE(std::filesystem::exists(append_journal_path(path)));
        const auto aside = append_journal_path(path) + ".unmatched";
        EXPECT_EQ(read_file(aside), journal);
        ASSERT_TRUE(said.has_value());
        EXPECT_NE(said->find(aside), std::string::npos) << *said;
        EXPECT_NE(said->find("не применён к файлу " + path), std::string::npos) << *said;
    }
}

TEST(SectorFileAppend, EveryJournalSetAsideIsKept) {
    TempFolder folder;
    const auto path = folder / "x.realtim";
    const auto journal = append_journal_path(path);
    // A journal of the earlier layout, which named its file by device and inode only.
    write_file(journal, std::string("TVXAPPN1") + std::string(32, '\1') + "tail");
    write_well_file(path, 100);
    ASSERT_TRUE(restore_interrupted_append(path).has_value());
    kill_an_append(path, 100, 5000);
    const auto second = read_file(journal);
    copy_over(path, well_file_bytes(3));
    const auto said = restore_interrupted_append(path);

    EXPECT_EQ(read_file(journal + ".unmatched"), std::string("TVXAPPN1") + std::string(32, '\1') + "tail");
    EXPECT_EQ(read_file(journal + ".unmatched-2"), second);
    ASSERT_TRUE(said.has_value());
    EXPECT_NE(said->find(journal + ".unmatched-2"), std::string::npos) << *said;
    EXPECT_EQ(read_file(path), well_file_bytes(3));
}

} // namespace
