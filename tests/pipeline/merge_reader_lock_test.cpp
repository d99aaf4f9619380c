// Readers of a well file (the exporter, the viewer) never make a merge fail: they hold the file's lock
// in slices, a merge waits for them without a limit and they read the file anew when the merge
// changed it; a merge that waits ends when the run is asked to end, and its package comes again.

#include "library/io/input_mapped_file.h"
#include "library/io/os_file.h"
#include "tests/pipeline/job_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The file's bytes as a slow reader gets them: a little at a time, starting anew whenever the file
// changed between two slices. started holds true once it is well into its first reading.
std::string read_slowly(const std::string& path, std::atomic<bool>& started) {
    for (;;) {
        try {
            lib::io::InputMappedFile in;
            in.open_in_slices(path);
            std::string bytes;
            while (!in.eof()) {
                char part[8192];
                const auto count =
                    static_cast<std::uint32_t>(std::min<std::int64_t>(sizeof part, in.length() - in.tell()));
                in.read(part, count);
                bytes.append(part, count);
                if (bytes.size() > (64 << 10))
                    started = true;
                std::this_thread::sleep_for(5ms);
            }
            return bytes;
        } catch (const lib::io::FileChangedWhileRead&) {
        }
    }
}

// Takes some 3 s to read, longer than a merge ever waited for a reader before.
const auto k_well_times = time_span(1'000, 80'000);

TEST(MergeAndReaders, AReaderHoldingTheWellFileLongNoLongerMakesAMergeFailAndGetsOneFileWhole) {
    for (const bool appended : {false, true}) {
        SCOPED_TRACE(appended ? "records after the well's newest" : "records inserted before its newest");
        JobSandbox sandbox;
        const auto path = sandbox.data("A/W/x.realtim");
        sandbox.write_package("p0.zreg",
                              {well_description("A", "W"), {"x.realtim", realtime_file(k_well_times)}});
        sandbox.run_job(); // the well-file index now vouches for the file: the next merge may append
        const auto old_bytes = read_file(path);

        std::atomic<bool> started = false;
        std::string read;
        std::thread reader([&] { read = read_slowly(path, started); });
        while (!started)
            std::this_thread::sleep_for(1ms);
        const auto arrived = appended ? time_span(90'000, 90'100) : std::vector<std::uint32_t>{500, 600};
        sandbox.write_package("p1.zreg", {well_description("A", "W"), {"x.realtim", realtime_file(arrived)}});
        sandbox.run_job();
        reader.join();

        EXPECT_EQ(sandbox.failed_packages, 0) << ::testing::PrintToString(sandbox.observer.report);
        const auto new_bytes = read_file(path);
        EXPECT_EQ(record_times(path).size(), k_well_times.size() + arrived.size());
        EXPECT_TRUE(read == new_bytes || read == old_bytes)
            << "the reader got " << read.size() << " bytes, a mix of the old and the new file";
    }
}

TEST(MergeAndReaders, AMergeWaitingForAReaderEndsWhenTheRunIsAskedToEndAndItsPackageComesAgain) {
    JobSandbox sandbox;
    const auto path = sandbox.data("A/W/x.realtim");
    sandbox.write_package("p0.zreg",
                          {well_description("A", "W"), {"x.realtim", realtime_file(time_span(1, 100))}});
    sandbox.run_job();
    sandbox.write_package("p1.zreg",
                          {well_description("A", "W"), {"x.realtim", realtime_file(time_span(200, 300))}});

    auto reader = std::make_unique<lib::io::OSFile>(); // a reader that never lets go
    reader->open(path, lib::io::OpenMode::read, true);
    std::atomic<bool> stop = false;
    std::thread asking([&] {
        std::this_thread::sleep_for(300ms);
        stop = true;
    });
    RecordingObserver observer;
    TExtractThread job(sandbox.work_folder(), observer, &sandbox.registry, "", sandbox.configuration);
    job.stop_when(&stop);
    job.Execute();
    asking.join();

    EXPECT_EQ(job.failed_packages(), 1);
    EXPECT_EQ(observer.finished_calls, 1);
    EXPECT_EQ(record_times(path), time_span(1, 100)) << "the well file is as it was";
    const auto& report = observer.report;
    EXPECT_TRUE(std::any_of(report.begin(), report.end(), [&](const std::string& line) {
        return line.find("Невозможно заблокировать файл! " + path + ": программа завершается") !=
               std::string::npos;
    })) << ::testing::PrintToString(report);

    reader.reset();
    sandbox.run_job();
    EXPECT_EQ(sandbox.failed_packages, 0);
    auto all = time_span(1, 100);
    const auto later = time_span(200, 300);
    all.insert(all.end(), later.begin(), later.end());
    EXPECT_EQ(record_times(path), all) << "the package was not taken for done";
}

} // namespace
