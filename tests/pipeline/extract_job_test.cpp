// Whole extraction jobs over input folders made by the package writers: what reaches the data
// folder, what the report says, and what the registry keeps.

#include "tests/pipeline/job_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/killed_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using test_support::RzipEntry;
using test_support::RzipKind;

// "{in}" in an expected text stands for the input folder.
std::string expanded(std::string text, const JobSandbox& sandbox) {
    // Runs whole extraction jobs in a JobSandbox: each test writes packages into the input folder,
    // runs the job once or several times, and checks the data tree, the observer's report,
    // statuses, progress and errors, the failed-package count and the registry. A package recorded
    // in the registry with its size is skipped on the next run, and a failed package stays
    // unrecorded so it is taken again. Some tests call TExtractThread directly to give it a list
    // of packages or a stop flag. FileSizeLimit and leave_killed_temporary simulate a full disk
    // and a killed run. With from_path "/in/", the text "{in}p.zreg" becomes "/in/p.zreg". The
    // search starts over from the beginning after each replacement.
    const std::string placeholder = "{in}";
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder))
        text.replace(at, placeholder.size(), sandbox.configuration.from_path);
    return text;
}

std::vector<std::string> expanded(const std::vector<std::string>& texts, const JobSandbox& sandbox) {
    std::vector<std::string> result;
    for (const auto& text : texts)
        result.push_back(expanded(text, sandbox));
    return result;
}

// Builds an old-format rzip entry with zero offsets and a multiplier of 0.5 for each of 32
// channels. Row i holds the values 1000 + i, 2 and 3, and every sample is 40 + i, so rows differ
// from each other. The job turns records rows into records × 145 bytes.
RzipEntry old_format_entry(const std::string& name, std::size_t records) {
    std::array<float, 32> offsets{}, multipliers{};
    multipliers.fill(0.5f);
    std::vector<test_support::OldFormatRecord> rows(records);
    for (std::size_t i = 0; i < records; ++i) {
        rows[i].values = {static_cast<std::uint32_t>(1000 + i), 2, 3};
        rows[i].samples.fill(static_cast<std::uint16_t>(40 + i));
    }
    return {name, test_support::old_format_file(offsets, multipliers, rows), RzipKind::old_format};
}

TEST(ExtractJob, FilesEachPackageIntoItsWellFolderAndReportsIt) {
    // Description texts are written in CP1251 encoding, the encoding the job is expected to read
    // them in.
    const auto ini = [](const std::string& text) {
        return RzipEntry{"inpgti.ini", lib::utf8_to_cp1251(text)};
    };
    // Table-driven. An empty single_package runs the job over the whole input folder. The expected
    // report lines may contain {in}, which is expanded before comparing.
    const struct {
        const char* what;
        std::function<void(JobSandbox&)> make_input;
        std::string single_package; // relative to the input folder
        std::set<std::string> expected_tree;
        std::vector<std::string> expected_report;
    } cases[] = {
        {"realtime, old-format, .newcompr1 entries and side files",
         [](JobSandbox& s) {
             s.write_package(
                 "north/p1.zreg",
                 {well_description("Северная", "12"),
                  realtime_entry("x.realtim", time_span(100, 110)),
                  realtime_entry("x.realdep", time_span(100, 105)),
                  old_format_entry("1.tim", 3),
                  newcompr1_entry("y.realdep", test_support::drilling_columns(records_at({5, 6, 7}))),
                  {"trip.rac", "rac"},
                  {"note.rem", "rem"},
                  {"log.las", "las"},
                  {"cfg.bin", "bin"},
                  {"pump.nbl", "nbl"},
                  {"readme.txt", "not copied"}});
         },
         "",
         {"Северная/", "Северная/12/", "Северная/12/inpgti.ini", "Северная/12/x.realtim",
          "Северная/12/x.realdep", "Северная/12/1.tim", "Северная/12/y.realdep", "Северная/12/trip.rac",
          "Северная/12/note.rem", "Северная/12/log.las", "Северная/12/cfg.bin", "Северная/12/pump.nbl"},
         {k_report_heading, data_line("12", "1.tim"), data_line("12", "x.realtim")}},
        {"packages in order of file name across sub-folders, upper-case extension found",
         [](JobSandbox& s) {
             // The order is by file name, not by path: 1.zreg in b/ comes before 2.ZREG in a/, and
             // 3.zreg at the top level comes last. The upper-case .ZREG must still be found.
             s.write_package("b/1.zreg", {well_description("A", "first"), realtime_entry("t.realtim", {10})});
             s.write_package("a/2.ZREG",
                             {well_description("A", "second"), realtime_entry("t.realtim", {10})});
             s.write_package("3.zreg", {well_description("A", "third"), realtime_entry("t.realtim", {10})});
         },
         "",
         {"A/", "A/first/", "A/first/t.realtim", "A/first/inpgti.ini", "A/second/", "A/second/t.realtim",
          "A/second/inpgti.ini", "A/third/", "A/third/t.realtim", "A/third/inpgti.ini"},
         {k_report_heading, data_line("first", "t.realtim"), data_line("second", "t.realtim"),
          data_line("third", "t.realtim")}},
        {"no well description",
         [](JobSandbox& s) { s.write_package("p.zreg", {realtime_entry("t.realtim", {1})}); },
         "",
         {"undefined/", "undefined/undefined/", "undefined/undefined/t.realtim"},
         {k_report_heading, data_line("undefined", "t.realtim")}},
        {"second choice of the well and trimmed values",
         [&](JobSandbox& s) {
             s.write_package("p.zreg",
                             {ini("[Скважина]\r\nномер=\r\nплощадь=  Южная \t\r\n[PORE]\r\nhole= 7 \r\n"),
                              realtime_entry("t.realdep", {1})});
         },
         "",
         {"Южная/", "Южная/7/", "Южная/7/t.realdep", "Южная/7/inpgti.ini"},
         {k_report_heading, k_nothing_new}},
        {"area and well names never leave the data folder",
         [&](JobSandbox& s) {
             s.write_package("p.zreg", {ini("[скважина]\r\nплощадь=..\r\nномер=../../x\r\n"),
                                        realtime_entry("t.realdep", {1})});
         },
         "",
         {"undefined/", "undefined/.._.._x/", "undefined/.._.._x/t.realdep", "undefined/.._.._x/inpgti.ini"},
         {k_report_heading, k_nothing_new}},
        {"an entry name that would leave the work folder is skipped and named",
         [](JobSandbox& s) {
             // The escaping entry is skipped with a report line, while the other entry of the same
             // package is still filed.
             s.write_package("p.zreg",
                             {well_description("A", "W"), realtime_entry("../../escape.realtim", {1}),
                              realtime_entry("t.realdep", {1})});
         },
         "",
         {"A/", "A/W/", "A/W/t.realdep", "A/W/inpgti.ini"},
         {k_report_heading,
          "Файл \"../../escape.realtim\" из пакета \"{in}p.zreg\" не распакован: недопустимое имя файла"}},
        {"one named package only",
         [](JobSandbox& s) {
             s.write_package("a.zreg", {well_description("A", "a"), realtime_entry("t.realtim", {1})});
             s.write_package("b.zreg", {well_description("A", "b"), realtime_entry("t.realtim", {1})});
         },
         "b.zreg",
         {"A/", "A/b/", "A/b/t.realtim", "A/b/inpgti.ini"},
         {k_report_heading, data_line("b", "t.realtim")}},
        {"a named package of no known kind is filed as undefined, unpacked by nobody",
         [](JobSandbox& s) { write_file(s.input("x.dat"), "data"); },
         "x.dat",
         {"undefined/", "undefined/undefined/"},
         {k_report_heading, k_nothing_new}},
        {"no packages", [](JobSandbox&) {}, "", {}, {k_report_heading, k_nothing_new}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JobSandbox sandbox;
        c.make_input(sandbox);
        // An empty string runs the job over every package in the input folder.
        sandbox.run_job(c.single_package.empty() ? "" : sandbox.input(c.single_package));
        EXPECT_EQ(sandbox.data_tree(), c.expected_tree);
        EXPECT_EQ(sandbox.observer.report, expanded(c.expected_report, sandbox));
        EXPECT_TRUE(sandbox.observer.errors.empty());
        EXPECT_EQ(sandbox.observer.finished_calls, 1);
        // Checked in every case, so no case lets an entry name write above the sandbox root.
        EXPECT_FALSE(std::filesystem::exists(sandbox.root / "escape.realtim"));
    }
}

TEST(ExtractJob, UnpacksRealtimeOldFormatAndCompressedEntriesFaithfully) {
    JobSandbox sandbox;
    const auto newcompr1_records = records_at({5, 6, 7});
    sandbox.write_package("p.zreg",
                          {well_description("A", "W"),
                           realtime_entry("x.realtim", time_span(100, 110)),
                           old_format_entry("1.tim", 3),
                           newcompr1_entry("y.realdep", test_support::drilling_columns(newcompr1_records)),
                           {"trip.rac", "rac bytes"}});
    sandbox.run_job();

    // Compares bytes. The realtime entry must match a freshly written realtime file, and the
    // .newcompr1 entry must match the sector file of the same records.
    EXPECT_EQ(read_file(sandbox.data("A/W/x.realtim")), realtime_file(time_span(100, 110)));
    EXPECT_EQ(read_file(sandbox.data("A/W/y.realdep")),
              test_support::drilling_sector_file(newcompr1_records));
    // The three old-format rows become three 145-byte records.
    EXPECT_EQ(read_file(sandbox.data("A/W/1.tim")).size(), 3u * 145u);
    EXPECT_EQ(read_file(sandbox.data("A/W/trip.rac")), "rac bytes");
    EXPECT_EQ(read_file(sandbox.data("A/W/inpgti.ini")), well_description("A", "W").content);
}

TEST(ExtractJob, SkipsAPackageOfUnchangedSizeAndRetakesOneThatGrew) {
    JobSandbox sandbox;
    sandbox.write_package("p.zreg",
                          {well_description("A", "W"), realtime_entry("x.realtim", time_span(1, 10))});
    sandbox.run_job();
    const auto package = sandbox.input("p.zreg");
    FileData recorded;
    ASSERT_TRUE(sandbox.registry.find(package, recorded));
    // The registry keeps the package's size, and the size is what decides whether the package is
    // already processed.
    EXPECT_EQ(recorded.size, lib::file_size(package));

    // Same size, other content: taken as the package already processed.
    std::filesystem::remove_all(sandbox.data(""));
    // Well V and times 2 to 11 keep the package the same length, so it is skipped although its
    // content changed.
    sandbox.write_package("p.zreg",
                          {well_description("A", "V"), realtime_entry("x.realtim", time_span(2, 11))});
    ASSERT_EQ(lib::file_size(package), recorded.size);
    EXPECT_EQ(sandbox.run_job(), (std::vector<std::string>{k_report_heading, k_nothing_new}));
    // The skipped package still gets its status line and a full progress step, but nothing is
    // written.
    EXPECT_EQ(sandbox.observer.statuses, std::vector<std::string>{"Обрабатывается файл \"" + package + "\""});
    EXPECT_EQ(sandbox.observer.positions, std::vector<int>{100});
    EXPECT_EQ(sandbox.data_tree(), std::set<std::string>{});

    // Times 1 to 20 make the package larger, so it is unpacked again and reported.
    sandbox.write_package("p.zreg",
                          {well_description("A", "W"), realtime_entry("x.realtim", time_span(1, 20))});
    EXPECT_EQ(sandbox.run_job(), (std::vector<std::string>{k_report_heading, data_line("W", "x.realtim")}));
    ASSERT_TRUE(sandbox.registry.find(package, recorded));
    EXPECT_EQ(recorded.size, lib::file_size(package));
}

TEST(ExtractJob, ProgressIsByBytesAndAnEmptyTotalGivesFullSteps) {
    JobSandbox sandbox;
    sandbox.write_package("1.zreg",
                          {well_description("A", "W"), realtime_entry("x.realdep", time_span(1, 200))});
    sandbox.write_package("2.zreg", {well_description("A", "W")});
    const auto first = lib::file_size(sandbox.input("1.zreg"));
    const auto second = lib::file_size(sandbox.input("2.zreg"));
    sandbox.run_job();
    // Progress is the share of bytes done, truncated to an int. Package 1 ends at first × 100 /
    // (first + second), and package 2 ends at 100.
    EXPECT_EQ(sandbox.observer.positions,
              (std::vector<int>{static_cast<int>(first * 100.0 / (first + second)), 100}));

    JobSandbox empty_packages;
    write_file(empty_packages.input("1.zreg"), "");
    write_file(empty_packages.input("2.zreg"), "");
    empty_packages.run_job();
    // With a byte total of 0, each package counts as a full step of 100 instead of a division by
    // zero.
    EXPECT_EQ(empty_packages.observer.positions, (std::vector<int>{100, 100}));
}

TEST(ExtractJob, EmptyDataFolderSettingEndsTheJobAtOnce) {
    JobSandbox sandbox;
    sandbox.write_package("p.zreg", {well_description("A", "W")});
    sandbox.configuration.to_path.clear();
    // With no data folder, the report stops after its heading: no package is opened and no work
    // folder is made.
    EXPECT_EQ(sandbox.run_job(), std::vector<std::string>{k_report_heading});
    EXPECT_TRUE(sandbox.observer.statuses.empty());
    EXPECT_TRUE(sandbox.registry.entries().empty());
    EXPECT_FALSE(std::filesystem::exists(sandbox.work_folder()));
}

// A work folder given by mistake ("/", a home folder) was emptied, everything below it included.
TEST(ExtractJob, WorkFolderThatHoldsOtherFilesIsRefusedUntouched) {
    JobSandbox sandbox;
    sandbox.write_package("p.zreg", {well_description("A", "W"), realtime_entry("x.realtim", {1})});
    // The file already in the work folder must make the job refuse the folder instead of emptying
    // it.
    write_file(sandbox.work_folder() + "/notes/plan.txt", "keep");

    const auto& report = sandbox.run_job();
    ASSERT_EQ(report.size(), 2u);
    // The rfind(prefix, 0) == 0 test checks that the line starts with the prefix. The tests below
    // use it the same way.
    EXPECT_EQ(report[1].rfind("Распаковка прервана: Папка " + sandbox.work_folder() + " ", 0), 0u)
        << report[1];
    EXPECT_EQ(sandbox.failed_packages, 1);
    EXPECT_EQ(read_file(sandbox.work_folder() + "/notes/plan.txt"), "keep");
    EXPECT_TRUE(sandbox.observer.statuses.empty());
    EXPECT_TRUE(sandbox.registry.entries().empty());
}

// The desktop program's work folder lies in its state folder: a data folder chosen above it is
// refused by the job itself, before anything is emptied.
TEST(ExtractJob, WorkFolderInsideTheDataFolderIsRefused) {
    JobSandbox sandbox;
    sandbox.write_package("p.zreg", {well_description("A", "W"), realtime_entry("x.realtim", {1})});
    // The data folder is the sandbox root, which contains the work folder.
    sandbox.configuration.to_path = sandbox.root.path();
    const auto& report = sandbox.run_job();
    ASSERT_EQ(report.size(), 2u);
    EXPECT_TRUE(report[1].starts_with("Распаковка не выполнена: Рабочая папка " + sandbox.work_folder() +
                                      " не может совпадать с папкой данных"))
        << report[1];
    EXPECT_EQ(sandbox.failed_packages, 1);
    // The refusal comes before the work folder is created.
    EXPECT_FALSE(std::filesystem::exists(sandbox.work_folder()));
    EXPECT_TRUE(sandbox.registry.entries().empty());
}

TEST(ExtractJob, PackageThatFailsToUnpackIsReportedAndTriedAgainNextRun) {
    JobSandbox sandbox;
    auto damaged = realtime_entry("x.realtim", {1});
    damaged.packed = std::string("this is not zlib data");
    sandbox.write_package("1.zreg", {well_description("A", "broken"), damaged});
    sandbox.write_package("2.zreg", {well_description("A", "W"), realtime_entry("x.realtim", {1})});
    const auto broken = sandbox.input("1.zreg");

    // Both runs must give the same result: the broken package is never recorded, so it is tried
    // and reported again each time.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const auto& report = sandbox.run_job();
        // The first run also reports 2.zreg's data. On the second run 2.zreg is already recorded,
        // so only the heading and the error remain.
        ASSERT_EQ(report.size(), run == 0 ? 3u : 2u);
        EXPECT_EQ(report[1].rfind("Произошла ошибка при распаковке файла \"" + broken + "\": ", 0), 0u)
            << report[1];
        ASSERT_EQ(sandbox.observer.errors.size(), 1u);
        EXPECT_EQ(sandbox.observer.errors[0].caption, "  ОШИБКА");
        EXPECT_EQ(sandbox.observer.errors[0].text,
                  "Произошла ошибка при распаковке файла \"" + broken + "\"");
        EXPECT_FALSE(sandbox.observer.errors[0].reason.empty());
        EXPECT_EQ(sandbox.failed_packages, 1);
        FileData ignored;
        EXPECT_FALSE(sandbox.registry.find(broken, ignored));
        EXPECT_TRUE(sandbox.registry.find(sandbox.input("2.zreg"), ignored));
    }
    EXPECT_FALSE(std::filesystem::exists(sandbox.data("A/broken/x.realtim")));
    EXPECT_TRUE(std::filesystem::exists(sandbox.data("A/W/x.realtim")));
}

// A failed package is named with its reason, and a damaged one, which only a changed package can
// mend, is told from one that failed for a cause that may pass.
TEST(ExtractJob, FailuresTellADamagedPackageFromACauseThatMayPass) {
    // final means the package is damaged and only a changed package can succeed. Otherwise the
    // cause may pass before the next run.
    struct Case {
        const char* name;
        std::string package; // relative to the input folder
        std::function<void(JobSandbox&)> arrange;
        rlim_t file_size_limit; // 0: none
        bool final;
    };
    const auto good = [](const std::string& well) {
        return std::vector<RzipEntry>{well_description("A", well),
                                      realtime_entry("x.realtim", time_span(1, 2000))};
    };
    const Case cases[] = {
        {"entry data that does not inflate", "p.zreg",
         [](JobSandbox& sandbox) {
             auto damaged = realtime_entry("x.realtim", {1});
             damaged.packed = std::string("this is not zlib data");
             sandbox.write_package("p.zreg", {well_description("A", "W"), damaged});
         },
         0, true},
        {"container cut short inside an entry", "p.zreg",
         [&](JobSandbox& sandbox) {
             sandbox.write_package("p.zreg", good("W"));
             // Cuts the package to 17 bytes, which the case name places inside an entry.
             std::filesystem::resize_file(sandbox.input("p.zreg"), 2 + 2 + 10 + 3);
         },
         0, true},
        {"archive that the archiver cannot read", "p.7z_reg",
         [](JobSandbox& sandbox) { write_file(sandbox.input("p.7z_reg"), "damaged"); }, 0, true},
        {"disk full while unpacking", "p.zreg",
         [&](JobSandbox& sandbox) { sandbox.write_package("p.zreg", good("W")); }, 4096, false},
        {"well folder that cannot be made", "p.zreg",
         [&](JobSandbox& sandbox) {
             sandbox.write_package("p.zreg", good("W"));
             // A file named A blocks the area folder, so the well folder cannot be made.
             write_file(sandbox.data("A"), "a file where the area folder goes");
         },
         0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobSandbox sandbox;
        c.arrange(sandbox);
        {
            // The limit is set only when the case gives one, and only for this run.
            std::optional<FileSizeLimit> limit;
            if (c.file_size_limit)
                limit.emplace(c.file_size_limit);
            sandbox.run_job();
        }
        // On failure, the message prints the whole report to show what happened instead.
        ASSERT_EQ(sandbox.package_failures.size(), 1u) << testing::PrintToString(sandbox.observer.report);
        const auto& failure = sandbox.package_failures[0];
        EXPECT_EQ(failure.package, sandbox.input(c.package));
        EXPECT_FALSE(failure.reason.empty());
        EXPECT_EQ(failure.final, c.final) << failure.reason;
        FileData ignored;
        EXPECT_FALSE(sandbox.registry.find(sandbox.input(c.package), ignored));
    }
}

TEST(ExtractJob, WellFileThatCannotBeSavedEndsTheRunWithTheFailureReported) {
    JobSandbox sandbox;
    const auto held = realtime_file(time_span(1, 5));
    write_file(sandbox.data("A/W/x.realtim"), held);
    sandbox.write_package("1.zreg",
                          {well_description("A", "W"), realtime_entry("x.realtim", time_span(6, 10))});
    sandbox.write_package("2.zreg", {well_description("A", "V"), realtime_entry("x.realtim", {1})});

    // The disk fills up between the unpacked file and the merged one, which holds twice the records.
    const FileSizeLimit limit((held.size() + realtime_file(time_span(1, 10)).size()) / 2);
    const auto& report = sandbox.run_job();
    // The failure ends the run, so 2.zreg is never processed and the report has only the heading
    // and the error.
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(
        report[1].rfind("Произошла ошибка при распаковке файла \"" + sandbox.input("1.zreg") + "\": ", 0), 0u)
        << report[1];
    EXPECT_EQ(sandbox.observer.errors.size(), 1u);
    EXPECT_EQ(sandbox.observer.finished_calls, 1);
    EXPECT_EQ(sandbox.failed_packages, 1);
    // The well file keeps only its old records 1 to 5: the failed merge did not replace it.
    EXPECT_EQ(record_times(sandbox.data("A/W/x.realtim")), time_span(1, 5));
    FileData ignored;
    EXPECT_FALSE(sandbox.registry.find(sandbox.input("1.zreg"), ignored));
    EXPECT_FALSE(std::filesystem::exists(sandbox.data("A/V")));
}

// A side file that does not reach the well folder (here a folder stands in its place, as a full disk
// would stop it) is reported with its reason, and the package is unpacked again next run.
TEST(ExtractJob, SideFileThatCannotBeCopiedLeavesThePackageToBeUnpackedAgain) {
    JobSandbox sandbox;
    const std::string las(100000, 'L');
    sandbox.write_package(
        "1.zreg",
        {well_description("A", "W"), realtime_entry("x.realtim", time_span(1, 5)), {"log.las", las}});
    // A folder with the side file's name makes copying fail with "Is a directory".
    std::filesystem::create_directories(sandbox.data("A/W/log.las"));

    const auto& report = sandbox.run_job();
    // The realtime data was filed and reported before the side-file copy failed.
    EXPECT_EQ(report, (std::vector<std::string>{
                          k_report_heading, data_line("W", "x.realtim"),
                          "Не удалось скопировать файл пакета в папку скважины: Невозможно заменить файл " +
                              sandbox.data("A/W/log.las") + " новым: Is a directory"}));
    EXPECT_EQ(sandbox.failed_packages, 1);
    FileData ignored;
    EXPECT_FALSE(sandbox.registry.find(sandbox.input("1.zreg"), ignored));

    // Removing the folder lets the next run copy the side file.
    std::filesystem::remove(sandbox.data("A/W/log.las"));
    sandbox.run_job();
    EXPECT_EQ(sandbox.failed_packages, 0);
    EXPECT_EQ(read_file(sandbox.data("A/W/log.las")), las);
    // Unpacking again does not duplicate records that are already filed.
    EXPECT_EQ(record_times(sandbox.data("A/W/x.realtim")), time_span(1, 5));
    EXPECT_TRUE(sandbox.registry.find(sandbox.input("1.zreg"), ignored));
}

// A run killed while it replaced a well file, copied a side file, wrote its index or the journal of
// an append, or kept a damaged file's original left hidden temporaries; the next run into that well
// removes them, and only them: hidden copies a user made under names like theirs stay.
TEST(ExtractJob, StaleTemporariesOfAKilledRunAreRemoved) {
    JobSandbox sandbox;
    write_file(sandbox.data("A/W/x.realtim"), realtime_file(time_span(1, 5)));
    write_file(sandbox.data("B/W/x.realtim"), realtime_file(time_span(1, 5)));
    // Each stale path is produced by leave_killed_temporary for one kind of write. The job must
    // remove all of them.
    const std::vector<std::string> stale = {
        leave_killed_temporary(sandbox.data("A/W/x.realtim"), "well file"),
        leave_killed_temporary(sandbox.data("A/W/log.las"), "side file"),
        leave_killed_temporary(sandbox.data("A/W/.x.realtim.journal"), "journal"),
        leave_killed_temporary(sandbox.data("A/W/x.realtim.damaged-20260101-120000"), "kept original"),
        leave_killed_temporary(sandbox.work_folder() + ".wells", "index")};
    // These names look like the job's temporaries but do not match their pattern, or lie in well
    // B, which this run does not write. All of them must keep their content.
    const std::vector<std::string> users = {
        sandbox.data("A/W/.notes"),
        sandbox.data("A/W/.x.realtim.20250101"),
        sandbox.data("A/W/.x.realtim.backup01"),
        sandbox.data("A/W/.inpgti.ini.20241231"),
        sandbox.data("A/W/.log.las.QwErTy12"),
        sandbox.root / ".work.wells.20250101",
        leave_killed_temporary(sandbox.data("B/W/x.realtim"), "another well's")};
    for (const auto& path : users)
        write_file(path, "the user's");
    sandbox.write_package(
        "1.zreg",
        {well_description("A", "W"), realtime_entry("x.realtim", time_span(6, 9)), {"log.las", "las"}});

    sandbox.run_job();
    EXPECT_EQ(sandbox.failed_packages, 0);
    for (const auto& path : stale)
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    for (const auto& path : users)
        EXPECT_EQ(read_file(path), "the user's") << path;
}

TEST(ExtractJob, ListedPackagesAreTheOnlyOnesTaken) {
    JobSandbox sandbox;
    sandbox.write_package("sub/b.zreg", {well_description("A", "B"), realtime_entry("x.realtim", {1})});
    sandbox.write_package("a.zreg", {well_description("A", "A"), realtime_entry("x.realtim", {1})});
    sandbox.write_package("still_copying.zreg",
                          {well_description("A", "C"), realtime_entry("x.realtim", {1})});

    RecordingObserver observer;
    TExtractThread job(sandbox.work_folder(), observer, &sandbox.registry, "", sandbox.configuration);
    // The order given is b, gone, a. gone.zreg does not exist and is passed over, and
    // still_copying.zreg is not listed, so it is never taken.
    job.take_packages({sandbox.input("sub/b.zreg"), sandbox.input("gone.zreg"), sandbox.input("a.zreg")});
    job.Execute();
    // The statuses show a.zreg before sub/b.zreg, so the listed packages are taken in order of
    // file name, not in the order given.
    EXPECT_EQ(observer.statuses,
              (std::vector<std::string>{"Обрабатывается файл \"" + sandbox.input("a.zreg") + "\"",
                                        "Обрабатывается файл \"" + sandbox.input("sub/b.zreg") + "\""}));
    EXPECT_EQ(sandbox.data_tree().count("A/C/"), 0u);
    EXPECT_EQ(sandbox.registry.entries().size(), 2u);
}

// The stop request comes while the first package is in hand: that package is filed whole, the
// second is neither unpacked nor recorded, so the next run takes it.
TEST(ExtractJob, StopRequestEndsTheRunBetweenPackagesOnly) {
    // Sets the stop flag from the first status call, that is, once the first package is being
    // processed.
    struct StoppingObserver : RecordingObserver {
        void status(const std::string& text) override {
            RecordingObserver::status(text);
            stop = true;
        }
        std::atomic<bool> stop = false;
    } observer;
    JobSandbox sandbox;
    sandbox.write_package("1.zreg",
                          {well_description("A", "W"), realtime_entry("x.realtim", time_span(1, 50))});
    sandbox.write_package("2.zreg", {well_description("A", "V"), realtime_entry("x.realtim", {1})});

    TExtractThread job(sandbox.work_folder(), observer, &sandbox.registry, "", sandbox.configuration);
    // The job checks the flag only between packages, so the first package is still filed whole.
    job.stop_when(&observer.stop);
    job.Execute();
    EXPECT_EQ(observer.statuses.size(), 1u);
    EXPECT_EQ(record_times(sandbox.data("A/W/x.realtim")), time_span(1, 50));
    EXPECT_FALSE(std::filesystem::exists(sandbox.data("A/V")));
    FileData ignored;
    EXPECT_TRUE(sandbox.registry.find(sandbox.input("1.zreg"), ignored));
    EXPECT_FALSE(sandbox.registry.find(sandbox.input("2.zreg"), ignored));
    // The report ends with a line saying the remaining packages will be unpacked next time.
    EXPECT_EQ(observer.report,
              (std::vector<std::string>{
                  k_report_heading, data_line("W", "x.realtim"),
                  "Распаковка остановлена: остальные пакеты будут распакованы в следующий раз"}));
}

} // namespace
