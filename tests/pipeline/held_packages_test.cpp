// A package that fails keeps the later packages of its well out until it goes in, so that its
// records, older than theirs, are not dropped as already held when it is tried again.

#include "tests/pipeline/job_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

bool registered(const JobSandbox& sandbox, const std::string& relative) {
    FileData ignored;
    return sandbox.registry.find(sandbox.input(relative), ignored);
}

bool reports(const std::vector<std::string>& report, const std::string& start) {
    return std::any_of(report.begin(), report.end(), [&](const auto& line) { return line.starts_with(start); });
}

std::string waiting_line(const JobSandbox& sandbox, const std::string& package, const std::string& well) {
    return "Пакет \"" + sandbox.input(package) + "\" отложен, в папку " + sandbox.data(well) +
           " он не распакован: сначала должен быть распакован пакет \"" + sandbox.input("1.zreg") + "\"";
}

// 1.zreg (well A/W, times 1 to 50) arrives cut short; 2.zreg (A/W, 52 to 100) and 3.zreg (A/V) whole.
struct HalfArrived {
    explicit HalfArrived(std::uintmax_t kept_bytes) {
        sandbox.write_package("1.zreg", first);
        std::filesystem::resize_file(sandbox.input("1.zreg"), kept_bytes);
        sandbox.write_package("2.zreg", {well_description("A", "W"), realtime_entry("x.realtim", time_span(52, 100))});
        sandbox.write_package("3.zreg", {well_description("A", "V"), realtime_entry("x.realtim", time_span(1, 10))});
    }
    void arrive_whole() { sandbox.write_package("1.zreg", first); }

    JobSandbox sandbox;
    const std::vector<test_support::RzipEntry> first{well_description("A", "W"),
                                                     realtime_entry("x.realtim", time_span(1, 50))};
};

TEST(HeldPackages, LaterPackagesOfTheFailedPackagesWellWaitUnmergedAndUnregistered) {
    const struct {
        const char* what;
        std::uintmax_t kept_bytes;
        std::vector<std::string> waiting; // with their wells
    } cases[] = {
        // The well description came out before the damage: only its well waits.
        {"realtime entry cut short", 200, {"2.zreg", "A/W"}},
        // Nothing came out: its well is unknown, so every well waits.
        {"first entry cut short", 17, {"2.zreg", "A/W", "3.zreg", "A/V"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HalfArrived input(c.kept_bytes);
        auto& sandbox = input.sandbox;
        const auto& report = sandbox.run_job();

        EXPECT_EQ(sandbox.failed_packages, 1 + static_cast<int>(c.waiting.size() / 2));
        EXPECT_TRUE(reports(report, "Произошла ошибка при распаковке файла \"" + sandbox.input("1.zreg") + "\""));
        for (std::size_t i = 0; i < c.waiting.size(); i += 2) {
            EXPECT_TRUE(reports(report, waiting_line(sandbox, c.waiting[i], c.waiting[i + 1])))
                << c.waiting[i];
            EXPECT_FALSE(registered(sandbox, c.waiting[i]));
            EXPECT_FALSE(std::filesystem::exists(sandbox.data(c.waiting[i + 1] + "/x.realtim")));
        }
        EXPECT_FALSE(registered(sandbox, "1.zreg"));
        EXPECT_EQ(registered(sandbox, "3.zreg"), c.waiting.size() == 2);
    }
}

std::vector<std::uint32_t> both_packages() {
    auto times = time_span(1, 50);
    const auto later = time_span(52, 100);
    times.insert(times.end(), later.begin(), later.end());
    return times;
}

// What the next run finds decides when the waiting package goes in: never before the failed one.
TEST(HeldPackages, WaitingPackageGoesInAfterTheFailedOneOrOnceItIsGone) {
    const struct {
        const char* what;
        std::function<void(HalfArrived&)> meanwhile;
        std::vector<std::string> listed; // the packages a watcher hands over; empty: the input folder
        std::vector<std::uint32_t> well_times;
    } cases[] = {
        {"the failed package arrived whole", [](HalfArrived& input) { input.arrive_whole(); }, {},
         both_packages()},
        // A watcher lists only the package that changed; the waiting one comes with it.
        {"the failed package arrived whole, listed alone", [](HalfArrived& input) { input.arrive_whole(); },
         {"1.zreg"}, both_packages()},
        {"the failed package is taken away",
         [](HalfArrived& input) { std::filesystem::remove(input.sandbox.input("1.zreg")); }, {},
         time_span(52, 100)},
        {"the failed package still fails", [](HalfArrived&) {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HalfArrived input(200);
        auto& sandbox = input.sandbox;
        sandbox.run_job();
        c.meanwhile(input);

        RecordingObserver observer;
        TExtractThread job(sandbox.work_folder(), observer, &sandbox.registry, "", sandbox.configuration);
        if (!c.listed.empty())
            job.take_packages({sandbox.input(c.listed[0])});
        job.Execute();

        const auto well_file = sandbox.data("A/W/x.realtim");
        EXPECT_EQ(std::filesystem::exists(well_file) ? record_times(well_file) : std::vector<std::uint32_t>{},
                  c.well_times);
        const bool went_in = !c.well_times.empty();
        EXPECT_EQ(registered(sandbox, "2.zreg"), went_in);
        EXPECT_EQ(job.failed_packages() == 0, went_in);
        EXPECT_EQ(reports(observer.report, waiting_line(sandbox, "2.zreg", "A/W")), !went_in);
        EXPECT_EQ(std::filesystem::exists(sandbox.work_folder() + ".held"), !went_in);
    }
}

} // namespace
