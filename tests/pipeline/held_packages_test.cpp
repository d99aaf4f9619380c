// No package waits for another: a package that fails (garbage, half arrived) keeps no other out of
// its well, and a list of held packages that an earlier version left is taken once and removed.

#include "tests/pipeline/job_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

namespace {

bool registered(const JobSandbox& sandbox, const std::string& package) {
    FileData ignored;
    return sandbox.registry.find(package, ignored);
}

// How often the job said it took up the package.
long processed(const RecordingObserver& observer, const std::string& package) {
    return std::count(observer.statuses.begin(), observer.statuses.end(),
                      "Обрабатывается файл \"" + package + "\"");
}

std::string random_bytes(std::size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

// 2.zreg (well A/W, times 52 to 100) and 3.zreg (A/V) are whole; beside them lies a package that fails.
TEST(PackagesNeverWait, FailedPackageHoldsNoOtherPackageBack) {
    const struct {
        const char* what;
        std::string name;
        std::function<void(const JobSandbox&, const std::string&)> write_failing;
    } cases[] = {
        {"random bytes named as a package", "garbage.zreg",
         [](const JobSandbox&, const std::string& path) { write_file(path, random_bytes(4096)); }},
        // The well description comes out before the damage: the package is known to be of A/W.
        {"a package of the same well cut short", "1.zreg",
         [](const JobSandbox& sandbox, const std::string& path) {
             sandbox.write_package(
                 "1.zreg", {well_description("A", "W"), realtime_entry("x.realtim", time_span(1, 50))});
             std::filesystem::resize_file(path, 200);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JobSandbox sandbox;
        c.write_failing(sandbox, sandbox.input(c.name));
        sandbox.write_package("2.zreg",
                              {well_description("A", "W"), realtime_entry("x.realtim", time_span(52, 100))});
        sandbox.write_package("3.zreg",
                              {well_description("A", "V"), realtime_entry("x.realtim", time_span(1, 10))});

        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run == 0 ? "first run" : "next run");
            sandbox.run_job();
            EXPECT_EQ(sandbox.failed_packages, 1);
            ASSERT_EQ(sandbox.package_failures.size(), 1u);
            EXPECT_EQ(sandbox.package_failures[0].package, sandbox.input(c.name));
            EXPECT_FALSE(registered(sandbox, sandbox.input(c.name)));
            EXPECT_TRUE(registered(sandbox, sandbox.input("2.zreg")));
            EXPECT_TRUE(registered(sandbox, sandbox.input("3.zreg")));
            EXPECT_EQ(record_times(sandbox.data("A/W/x.realtim")), time_span(52, 100));
            EXPECT_EQ(record_times(sandbox.data("A/V/x.realtim")), time_span(1, 10));
            EXPECT_FALSE(std::filesystem::exists(sandbox.work_folder() + ".held"));
        }
    }
}

// A failed package is tried again by every run, and goes in once it has arrived whole.
TEST(PackagesNeverWait, FailedPackageIsTriedAgainAndGoesInOnceWhole) {
    JobSandbox sandbox;
    const std::vector<test_support::RzipEntry> first{well_description("A", "W"),
                                                     realtime_entry("x.realtim", time_span(1, 50))};
    sandbox.write_package("1.zreg", first);
    std::filesystem::resize_file(sandbox.input("1.zreg"), 200);
    sandbox.write_package("2.zreg",
                          {well_description("A", "W"), realtime_entry("x.realtim", time_span(52, 100))});
    sandbox.run_job();
    EXPECT_EQ(sandbox.failed_packages, 1);

    sandbox.write_package("1.zreg", first);
    sandbox.run_job();
    EXPECT_EQ(sandbox.failed_packages, 0);
    EXPECT_EQ(processed(sandbox.observer, sandbox.input("1.zreg")), 1);
    EXPECT_TRUE(registered(sandbox, sandbox.input("1.zreg")));
    const auto times = record_times(sandbox.data("A/W/x.realtim"));
    ASSERT_GE(times.size(), 49u);
    EXPECT_EQ(std::vector<std::uint32_t>(times.end() - 49, times.end()), time_span(52, 100));
}

// The list as the earlier version wrote it: a heading, then the state, the well folder and the path
// of each package, each ended by a 0 byte.
std::string held_list(const std::vector<std::string>& packages) {
    std::string bytes = "talvex2 held packages 1\n";
    for (const auto& package : packages)
        for (const auto& field : {std::string("failed"), std::string("/data/A/W"), package})
            bytes.append(field).push_back('\0');
    return bytes;
}

// handed.zreg was handed over from outside the input folder and failed; 2.zreg waited for it (named
// through a link to the input folder); gone.zreg no longer exists. Whatever the run takes, the list's
// packages go in with it, each once, and the list is gone after the run.
TEST(LeftOverHeldPackages, AreTakenOnceIntoTheNextRunAndTheListIsRemoved) {
    const struct {
        const char* what;
        std::vector<std::string> listed; // the packages a watcher hands over; empty: the input folder
        std::string single_package;
    } cases[] = {
        {"a look through the input folder", {}, ""},
        {"a watcher's run of the packages that arrived", {"3.zreg"}, ""},
        {"a run of one package", {}, "3.zreg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JobSandbox sandbox;
        const auto outside = sandbox.root.make_folder("handed");
        test_support::write_rzip_package(
            outside + "handed.zreg",
            {well_description("A", "X"), realtime_entry("x.realtim", time_span(1, 20))});
        sandbox.write_package("2.zreg",
                              {well_description("A", "W"), realtime_entry("x.realtim", time_span(52, 100))});
        sandbox.write_package("3.zreg",
                              {well_description("A", "V"), realtime_entry("x.realtim", time_span(1, 10))});
        std::filesystem::create_directory_symlink(sandbox.input(""), sandbox.root / "linked");
        const auto list = sandbox.work_folder() + ".held";
        write_file(list, held_list({outside + "handed.zreg", sandbox.root / "linked/2.zreg",
                                    sandbox.input("gone.zreg")}));
        // A temporary of the list under the earlier versions' unmarked name looks like a user's copy.
        const auto unmarked = sandbox.root / ".work.held.a1B2c3D4";
        write_file(unmarked, "half a list");

        TExtractThread job(sandbox.work_folder(), sandbox.observer, &sandbox.registry,
                           c.single_package.empty() ? "" : sandbox.input(c.single_package),
                           sandbox.configuration);
        if (!c.listed.empty())
            job.take_packages({sandbox.input(c.listed[0])});
        job.Execute();

        EXPECT_EQ(job.failed_packages(), 0);
        EXPECT_EQ(record_times(sandbox.data("A/X/x.realtim")), time_span(1, 20));
        EXPECT_EQ(record_times(sandbox.data("A/W/x.realtim")), time_span(52, 100));
        EXPECT_EQ(record_times(sandbox.data("A/V/x.realtim")), time_span(1, 10));
        EXPECT_EQ(processed(sandbox.observer, outside + "handed.zreg"), 1);
        EXPECT_EQ(processed(sandbox.observer, sandbox.input("2.zreg")) +
                      processed(sandbox.observer, sandbox.root / "linked/2.zreg"),
                  1);
        EXPECT_FALSE(std::filesystem::exists(list));
        EXPECT_TRUE(std::filesystem::exists(unmarked));

        // Taken once: the next run looks at the handed-over package no more.
        sandbox.run_job();
        EXPECT_EQ(processed(sandbox.observer, outside + "handed.zreg"), 0);
    }
}

TEST(LeftOverHeldPackages, ForeignListIsRemovedAndGivesNoPackage) {
    JobSandbox sandbox;
    const auto list = sandbox.work_folder() + ".held";
    write_file(list, "[options]\nto_path=/\n");
    const auto& report = sandbox.run_job();
    EXPECT_EQ(report, (std::vector<std::string>{k_report_heading, k_nothing_new}));
    EXPECT_FALSE(std::filesystem::exists(list));
}

} // namespace
