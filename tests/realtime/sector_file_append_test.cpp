// An append cut off in the middle of writing (here by the file-size limit, whose signal ends the
// process as a kill or a crash would) leaves a torn file that its journal puts back.

#include "realtime/file_storage.h"
#include "realtime/sector_file_append.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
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

TEST(SectorFileAppend, AnAppendCutOffMidWritePutsTheOldFileBack) {
    TempFolder folder;
    const auto path = folder / "x.realtim";
    write_well_file(path, 100);
    const auto old_bytes = read_file(path);
    const auto records_end = *records_end_after(path, 100);

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        FileStorage additions;
        if (!read_parameters_and_texts(path, records_end, additions))
            _exit(1);
        for (std::uint32_t time = 200; time < 1200; ++time)
            additions.add_record({time, 0, 0, 0, 0, {}});
        additions.text_values.set("well", "8");
        // Writing past this ends the process in the middle of the new records.
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{static_cast<rlim_t>(old_bytes.size() + 5000), RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        append_records(path, records_end, additions, 0);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
    ASSERT_NE(read_file(path), old_bytes);
    ASSERT_TRUE(std::filesystem::exists(append_journal_path(path)));

    restore_interrupted_append(path);
    EXPECT_EQ(read_file(path), old_bytes);
    EXPECT_FALSE(std::filesystem::exists(append_journal_path(path)));
}

TEST(SectorFileAppend, AJournalOfAFileSinceReplacedIsOnlyRemoved) {
    TempFolder folder;
    const auto path = folder / "x.realtim";
    write_well_file(path, 100);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        FileStorage additions;
        read_parameters_and_texts(path, *records_end_after(path, 100), additions);
        additions.add_record({500, 0, 0, 0, 0, {}});
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{static_cast<rlim_t>(std::filesystem::file_size(path)), RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        append_records(path, *records_end_after(path, 100), additions, 0);
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(std::filesystem::exists(append_journal_path(path)));
    write_well_file(path, 3); // another file under the name, as a user's copy puts it there
    const auto replaced = read_file(path);

    restore_interrupted_append(path);
    EXPECT_EQ(read_file(path), replaced);
    EXPECT_FALSE(std::filesystem::exists(append_journal_path(path)));
}

} // namespace
