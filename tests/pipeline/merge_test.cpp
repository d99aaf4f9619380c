// Merging an unpacked realtime file into the well's file of the same name: the records the well lacks
// (none within a second of theirs) go in at their place in time, older kinds are never rewritten,
// and the failures show.

#include "tests/pipeline/job_fixture.h"
#include "tests/realtime/sector_bytes.h"

#include <gtest/gtest.h>

#include <cstring>

#include <optional>

namespace {

constexpr std::uint32_t T = 100000;
constexpr std::uint32_t k_last = 4294967295u;

std::vector<std::uint32_t> joined(std::vector<std::uint32_t> first,
                                  const std::vector<std::uint32_t>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::string late_line(int records) {
    return "    из них записей раньше последней записи скважины: " + std::to_string(records);
}

// The report with each failure's reason cut off; a failure line without its reason stays whole, so
// that it does not match.
std::vector<std::string> without_reasons(std::vector<std::string> report) {
    for (auto& line : report) {
        const auto reason = line.find("произошла ошибка: ");
        if (reason != std::string::npos && line.size() > reason + std::strlen("произошла ошибка: "))
            line.resize(reason + std::strlen("произошла ошибка"));
    }
    return report;
}

TEST(MergeIntoWell, TakesTheRecordsTheWellLacksAndReportsAsTheFileKindSays) {
    const std::string failure = "В процессе распаковки файла '{dest}' произошла ошибка";
    const struct {
        const char* what;
        std::string name;
        std::string well_file;
        std::string unpacked;
        std::optional<std::vector<std::uint32_t>> expected_times; // none: the well's file stays as it was
        std::vector<std::string> expected_report;
        bool failed;
        bool kept_in_registry;
    } cases[] = {
        {"T-5 to T+10 against a well up to T: T+2 to T+10 appended",
         "x.realtim",
         realtime_file(time_span(T - 20, T)),
         realtime_file(time_span(T - 5, T + 10)),
         joined(time_span(T - 20, T), time_span(T + 2, T + 10)),
         {k_report_heading, data_line("W", "x.realtim")},
         false,
         true},
        {"nothing beyond T+1: unchanged, no line",
         "x.realtim",
         realtime_file(time_span(T - 20, T)),
         realtime_file(time_span(T - 5, T + 1)),
         std::nullopt,
         {k_report_heading, k_nothing_new},
         false,
         true},
        {"a well file without records takes them all",
         "x.realtim",
         realtime_file({}),
         realtime_file(time_span(0, 5)),
         time_span(0, 5),
         {k_report_heading, data_line("W", "x.realtim")},
         false,
         true},
        {"records in the well's gaps go in at their place, those within a second of its records not",
         "x.realtim",
         realtime_file({10, 20, 30}),
         realtime_file({15, 21, 25, 31, 40}),
         std::vector<std::uint32_t>{10, 15, 20, 25, 30, 40},
         {k_report_heading, data_line("W", "x.realtim"), late_line(2)},
         false,
         true},
        {"a clock set back: the stretch sent twice goes in once, in time order",
         "x.realtim",
         realtime_file({10}),
         realtime_file({40, 50, 45, 60, 50, 51, 55}),
         std::vector<std::uint32_t>{10, 40, 45, 50, 55, 60},
         {k_report_heading, data_line("W", "x.realtim")},
         false,
         true},
        {"a late file of records the well holds: unchanged, no line",
         "x.realtim",
         realtime_file(time_span(10, 20)),
         realtime_file({12, 15, 16}),
         std::nullopt,
         {k_report_heading, k_nothing_new},
         false,
         true},
        {"depth-indexed files gain records without a line",
         "x.realdep",
         realtime_file(time_span(1, 5)),
         realtime_file(time_span(1, 10)),
         joined(time_span(1, 5), time_span(7, 10)),
         {k_report_heading, k_nothing_new},
         false,
         true},
        {"a well file at the second-last time takes the records before it",
         "x.realtim",
         realtime_file({k_last - 1}),
         realtime_file({0, 1, 2, k_last}),
         std::vector<std::uint32_t>{0, 1, 2, k_last - 1},
         {k_report_heading, data_line("W", "x.realtim"), late_line(3)},
         false,
         true},
        {"a well file at the last time takes the records before it",
         "x.reallag",
         realtime_file({k_last}),
         realtime_file({0, 1, 2, k_last}),
         std::vector<std::uint32_t>{0, 1, 2, k_last},
         {k_report_heading, k_nothing_new},
         false,
         true},
        {"an existing older file never changes",
         "1.tim",
         std::string(145, 'a'),
         std::string(290, 'b'),
         std::nullopt,
         {k_report_heading, k_nothing_new},
         false,
         true},
        {"a well file that cannot be read: reported, package tried again",
         "x.realtim",
         "",
         realtime_file(time_span(1, 5)),
         std::nullopt,
         {k_report_heading, failure},
         true,
         false},
        {"an unpacked file that cannot be read: reported",
         "x.realtim",
         realtime_file(time_span(1, 5)),
         "",
         std::nullopt,
         {k_report_heading, failure},
         true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JobSandbox sandbox;
        write_file(sandbox.data("A/W/" + c.name), c.well_file);
        sandbox.write_package("p.zreg", {well_description("A", "W"), {c.name, c.unpacked}});
        sandbox.run_job();

        const auto destination = sandbox.data("A/W/" + c.name);
        if (c.expected_times)
            EXPECT_EQ(record_times(destination), *c.expected_times);
        else
            EXPECT_EQ(read_file(destination), c.well_file);
        auto expected_report = c.expected_report;
        for (auto& line : expected_report)
            if (line == failure)
                line = "В процессе распаковки файла '" + destination + "' произошла ошибка";
        EXPECT_EQ(without_reasons(sandbox.observer.report), expected_report);
        EXPECT_EQ(sandbox.failed_packages, c.failed ? 1 : 0);
        FileData ignored;
        EXPECT_EQ(sandbox.registry.find(sandbox.input("p.zreg"), ignored), c.kept_in_registry);
    }
}

TEST(MergeIntoWell, MergedFileKeepsTheWellsRecordsFirstWithTheirValues) {
    JobSandbox sandbox;
    const auto held = records_at(time_span(10, 20));
    write_file(sandbox.data("A/W/x.realtim"), test_support::drilling_sector_file(held));
    sandbox.write_package("p.zreg",
                          {well_description("A", "W"), realtime_entry("x.realtim", time_span(15, 30))});
    sandbox.run_job();

    auto expected = held;
    const auto arrived = records_at(time_span(15, 30));
    expected.insert(expected.end(), arrived.begin() + 7, arrived.end()); // times 22 to 30
    EXPECT_EQ(read_file(sandbox.data("A/W/x.realtim")), test_support::drilling_sector_file(expected));
}

// A package's side files replace the well's when its records reach the well's newest (held within a
// second); a late package only adds those the well lacks. A package taken again after a kill that
// came between its records and its side files is not late: it must still bring its side files.
TEST(MergeIntoWell, SideFilesAreReplacedByAPackageThatReachesTheWellsNewest) {
    const struct {
        const char* what;
        std::vector<std::uint32_t> package_times;
        bool replaced;
    } cases[] = {
        {"records after the newest", time_span(15, 25), true},
        {"the well's own records, taken again", time_span(10, 20), true},
        {"ending a second before the newest", time_span(12, 19), true},
        {"late: ending two seconds before the newest", time_span(12, 18), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JobSandbox sandbox;
        write_file(sandbox.data("A/W/x.realtim"), realtime_file(time_span(10, 20)));
        write_file(sandbox.data("A/W/n.rem"), "well's remarks");
        sandbox.write_package("p.zreg", {well_description("A", "W"),
                                         {"x.realtim", realtime_file(c.package_times)},
                                         {"n.rem", "package's remarks"},
                                         {"l.las", "package's log"}});
        sandbox.run_job();

        EXPECT_EQ(read_file(sandbox.data("A/W/n.rem")), c.replaced ? "package's remarks" : "well's remarks");
        EXPECT_EQ(read_file(sandbox.data("A/W/l.las")), "package's log"); // lacking: added either way
        EXPECT_EQ(sandbox.failed_packages, 0);
    }
}

// Compact records are read whatever their time; the merge must still take only the newer ones, or
// every package bringing the same file appends them once more.
TEST(MergeIntoWell, CompactRecordsAreAppendedOnlyWhenNewer) {
    const auto compact_file = [](std::uint32_t first, std::uint32_t last) {
        SectorBytes file;
        file.params({"a"});
        for (auto time = first; time <= last; ++time)
            file.compact(time, {static_cast<float>(time)});
        return file.bytes;
    };
    JobSandbox sandbox;
    for (const char* package : {"p1.zreg", "p2.zreg", "p3.zreg"}) {
        sandbox.write_package(package, {well_description("A", "W"), {"x.realtim", compact_file(10, 14)}});
        sandbox.run_job();
        EXPECT_EQ(record_times(sandbox.data("A/W/x.realtim")), time_span(10, 14)) << package;
    }
    sandbox.write_package("p4.zreg", {well_description("A", "W"), {"x.realtim", compact_file(10, 20)}});
    sandbox.run_job();
    EXPECT_EQ(record_times(sandbox.data("A/W/x.realtim")), joined(time_span(10, 14), time_span(16, 20)));
    FileStorage storage;
    storage.open(sandbox.data("A/W/x.realtim"));
    for (std::int32_t i = 0; i < storage.record_count(); ++i) // each value stays with its record
        EXPECT_EQ(storage.record(i)->values[0], static_cast<float>(storage.record(i)->time)) << i;
}

TEST(MergeIntoWell, HiddenUnpackedFilesAreNotMerged) {
    JobSandbox sandbox;
    sandbox.write_package("p.zreg", {well_description("A", "W"), realtime_entry(".x.realtim", {5})});
    sandbox.run_job();
    EXPECT_EQ(sandbox.data_tree(), (std::set<std::string>{"A/", "A/W/", "A/W/inpgti.ini"}));
}

// A realtime file the well lacks and that cannot be copied there (here a plain file stands where the
// well folder belongs) must not count as filed: the package is reported and unpacked again next run.
TEST(MergeIntoWell, RealtimeFileThatCannotBeCopiedIsReportedAndTriedAgain) {
    JobSandbox sandbox;
    write_file(sandbox.data("A/W"), "not a folder");
    sandbox.write_package("p.zreg", {well_description("A", "W"), realtime_entry("x.realtim", {5, 6})});
    sandbox.run_job();

    const std::vector<std::string> expected_report = {k_report_heading, "В процессе распаковки файла '" +
                                                                            sandbox.data("A/W/x.realtim") +
                                                                            "' произошла ошибка"};
    const auto& report = sandbox.observer.report;
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(without_reasons({report[0], report[1]}), expected_report);
    // The well description cannot be copied either, and the reason is the system's.
    EXPECT_EQ(report[2], "Не удалось скопировать файл пакета в папку скважины: Невозможно создать временный "
                         "файл для " +
                             sandbox.data("A/W/inpgti.ini") + ": Not a directory");
    EXPECT_EQ(sandbox.failed_packages, 1);
    FileData ignored;
    EXPECT_FALSE(sandbox.registry.find(sandbox.input("p.zreg"), ignored));
}

} // namespace
