/*
 * Runs the export program as a separate process inside a temporary folder and checks its exit
 * code, error text and the files it leaves behind. Inputs are built with SectorBytes, and outputs
 * are parsed by the strict CSV and LAS readers. The cases show exit 0 for success, 1 when a file
 * cannot be read or written, and 2 for command-line errors. Coverage includes damaged or
 * non-regular inputs, outputs that are pipes, devices or links, refusal to write over the input,
 * standard output, and date checks.
 */
#include "tests/cli/program_run.h"
#include "tests/export/strict_readers.h"
#include "tests/realtime/sector_bytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

using testing::HasSubstr;

// The names in the folder, without the captures of the programs' output.
std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    // The run's captured output files live in the same folder, so they are removed here, letting
    // comparisons see only what the export left.
    names.erase(".stdout");
    names.erase(".stderr");
    names.erase("reader.stdout");
    names.erase("reader.stderr");
    return names;
}

// The program runs from inside the folder, so relative names in the arguments resolve there.
ProgramRun run_export(const TempFolder& folder, const std::vector<std::string>& arguments) {
    return run_program_in(folder.path(), bin_folder() + "talvex2-export", arguments);
}

TEST(ExportProgram, DamagedFileExportsWhatWasRecoveredAndSaysSo) {
    TempFolder folder;
    SectorBytes bytes;
    bytes.params({"a", "b"}).record(100, {1.0f, 2.0f}).record(110, {3.0f, 4.0f});
    // Two extra bytes follow the two complete records, so reading stops partway.
    folder.write("damaged.realtim", bytes.bytes + std::string("\x01\x40", 2));
    const auto run = run_export(folder, {"damaged.realtim", "-o", "out.csv"});
    // A partly readable file still exports with exit 0, but warns with the file's name.
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_THAT(run.errors, HasSubstr("damaged.realtim: Чтение прервано"));
    const auto csv = read_strict_csv(read_file(folder / "out.csv"));
    // Four rows for two records; the last row carries the second record's b value 4.0, printed as
    // 4.
    ASSERT_EQ(csv.size(), 4u);
    EXPECT_EQ(csv[3][7], "4");
}

TEST(ExportProgram, CommandLineErrorsAndUnreadableFiles) {
    TempFolder folder;
    SectorBytes bytes;
    folder.write("f.realtim", bytes.params({"a"}).record(100, {1.0f}).bytes);
    // Each case gives the arguments, the expected exit code and a piece the message must contain.
    // Missing -o, an unknown format, an unparsable date and an unknown parameter give 2. A missing
    // input or an output in an absent folder gives 1.
    const struct {
        std::vector<std::string> arguments;
        int exit_code;
        const char* error;
    } cases[] = {
        {{"f.realtim"}, 2, "-o"},
        {{"--format", "xls", "f.realtim", "-o", "x"}, 2, "xls"},
        {{"--from", "yesterday", "f.realtim", "-o", "x"}, 2, "yesterday"},
        {{"--params", "a,zz", "f.realtim", "-o", "x"}, 2, "zz"},
        {{"missing.realtim", "-o", "x.las"}, 1, "missing.realtim"},
        {{"f.realtim", "-o", "no/such/folder/x.las"}, 1, "no/such/folder/x.las"},
    };
    for (const auto& c : cases) {
        const auto run = run_export(folder, c.arguments);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.error;
        EXPECT_THAT(run.errors, HasSubstr(c.error));
    }
    // Several cases write to x; none may leave it behind, even partly written.
    EXPECT_FALSE(std::filesystem::exists(folder / "x")) << "nothing half written";
    EXPECT_THAT(run_export(folder, {"--help"}).output, HasSubstr("talvex2-export [--format las|csv]"));
}

// The program is run under timeout(1): an export that blocks on its input ends with 124.
ProgramRun run_export_bounded(const TempFolder& folder, const std::vector<std::string>& arguments) {
    // 20 is timeout's limit in seconds, followed by the program and its own arguments.
    std::vector<std::string> command = {"20", bin_folder() + "talvex2-export"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_program_in(folder.path(), "/usr/bin/timeout", command);
}

// Each input must fail with exit 1, name itself in the message and leave no output. The cases are
// a header too short to read, a record with no parameter block, a FIFO as the file, a FIFO as the
// split file's parameter part, a folder, and an endless device. The bounded run turns a blocking
// read into exit 124, which fails the check instead of hanging the test.
TEST(ExportProgram, FilesOfWhichNothingIsReadableOrThatAreNoRegularFilesFail) {
    TempFolder folder;
    folder.write("bad_header.realtim", std::string("\x09\x00\x00", 3));
    folder.write("only_a_gap.realtim", SectorBytes().record(100, {1.0f}).bytes);
    ASSERT_EQ(mkfifo((folder / "pipe.realtim").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((folder / "split.realtim.params").c_str(), 0600), 0);
    folder.make_folder("folder.realtim");
    for (const auto* name : {"bad_header.realtim", "only_a_gap.realtim", "pipe.realtim", "split.realtim",
                             "folder.realtim", "/dev/zero"}) {
        SCOPED_TRACE(name);
        const auto run = run_export_bounded(folder, {name, "-o", "out.las"});
        EXPECT_EQ(run.exit_code, 1) << run.errors;
        EXPECT_THAT(run.errors, HasSubstr(name));
        EXPECT_FALSE(std::filesystem::exists(folder / "out.las"));
    }
}

// The input is reached as the output under its own name, through a path with "..", through a hard
// link and through a symbolic link. In the last case, standard output is appended to the input.
// Every case must exit 1, name the input, and leave its bytes unchanged.
TEST(ExportProgram, RefusesToWriteOverItsInputByAnyName) {
    TempFolder folder;
    const auto well = SectorBytes().params({"a"}).record(100, {1.0f}).bytes;
    folder.write("w.realtim", well);
    folder.make_folder("sub");
    std::filesystem::create_hard_link(folder / "w.realtim", folder / "hard.las");
    std::filesystem::create_symlink(folder / "w.realtim", folder / "sub/soft.las");
    folder.write("split.realtim.params", "x");
    const struct {
        std::vector<std::string> arguments;
        const char* input;
    } cases[] = {
        {{"w.realtim", "-o", "w.realtim"}, "w.realtim"},
        {{"w.realtim", "-o", "./sub/../w.realtim"}, "w.realtim"},
        {{"w.realtim", "-o", "hard.las"}, "w.realtim"},
        {{"w.realtim", "-o", "sub/soft.las"}, "w.realtim"},
        {{"w.realtim", "--format", "csv", "-o", "-"}, "w.realtim"}, // standard output sent to the input
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[2]);
        // sh runs the program as $0 with $@ as its arguments and appends standard output to the
        // input. This command is used only for the "-" case.
        std::vector<std::string> command = {"-c", "exec \"$0\" \"$@\" >>w.realtim",
                                            bin_folder() + "talvex2-export"};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const auto run = c.arguments.back() == "-" ? run_program_in(folder.path(), "/bin/sh", command)
                                                   : run_export(folder, c.arguments);
        EXPECT_EQ(run.exit_code, 1) << run.errors;
        EXPECT_THAT(run.errors, HasSubstr(c.input));
        EXPECT_EQ(read_file(folder / "w.realtim"), well) << "the input is left as it was";
    }
}

TEST(ExportProgram, StandardOutputAsTheOutput) {
    TempFolder folder;
    folder.write("f.realtim", SectorBytes().params({"a"}).record(100, {1.5f}).record(105, {2.5f}).bytes);
    // To standard output, CSV gives four rows for two records, and the last row holds 2.5. LAS
    // gives two data rows. No file named "-" may appear.
    const auto csv = run_export(folder, {"--format", "csv", "f.realtim", "-o", "-"});
    EXPECT_EQ(csv.exit_code, 0) << csv.errors;
    const auto rows = read_strict_csv(csv.output);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3][6], "2.5");
    const auto las = run_export(folder, {"f.realtim", "-o", "-"});
    EXPECT_EQ(las.exit_code, 0) << las.errors;
    EXPECT_EQ(read_strict_las(las.output).rows.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(folder / "-"));
}

// Standard output closed when the program starts: nothing the program opens takes its place, so the
// export goes nowhere instead of into some file that took descriptor 1.
TEST(ExportProgram, ClosedStandardOutputTakesTheExportIntoNoFile) {
    TempFolder folder;
    const auto well = SectorBytes().params({"a"}).record(100, {1.0f}).bytes;
    folder.write("w.realtim", well);
    const auto run = run_program_in(
        folder.path(), "/bin/sh",
        {"-c", "exec \"$0\" \"$@\" >&-", bin_folder() + "talvex2-export", "w.realtim", "-o", "-"});
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(read_file(folder / "w.realtim"), well);
    // Exit 0, the input untouched and no new name in the folder.
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"w.realtim"});
}

// An output that is not a regular file: a named pipe and a character device are written as they are,
// a symbolic link is followed to the file it names (made when missing), which is replaced; the link
// stays.
TEST(ExportProgram, PipesDevicesAndLinksAsTheOutput) {
    namespace fs = std::filesystem;
    TempFolder folder;
    folder.write("w.realtim", SectorBytes().params({"a"}).record(100, {1.0f}).record(105, {2.0f}).bytes);
    // The export sent to standard output is the reference that every other target is compared
    // with.
    const auto expected = run_export(folder, {"w.realtim", "-o", "-"}).output;
    ASSERT_FALSE(expected.empty());

    folder.write("real/old.las", "the export before");
    // One link names an existing file and the other a file not yet made. After each export, the
    // link must still be a link, and reading through it must give the export.
    fs::create_symlink("real/old.las", folder / "link.las");
    fs::create_symlink("real/new.las", folder / "dangling.las");
    for (const auto* link : {"link.las", "dangling.las"}) {
        SCOPED_TRACE(link);
        const auto run = run_export(folder, {"w.realtim", "-o", link});
        EXPECT_EQ(run.exit_code, 0) << run.errors;
        EXPECT_TRUE(fs::is_symlink(folder / link));
        EXPECT_EQ(read_file(folder / link), expected);
    }
    // The folder holds exactly the old file and the one made through the dangling link.
    EXPECT_EQ(names_in(folder / "real"), (std::set<std::string>{"old.las", "new.las"}))
        << "no temporary left";

    ASSERT_EQ(mkfifo((folder / "pipe.las").c_str(), 0600), 0);
    // The reader gives up after a while should the pipe be replaced rather than written.
    StartedProgram reader(folder.path(), "/usr/bin/timeout", {"20", "cat", "pipe.las"}, {}, "reader");
    const auto run = run_export(folder, {"w.realtim", "-o", "pipe.las"});
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(reader.wait().output, expected);
    // The pipe is still a FIFO afterwards, so it was written to rather than replaced.
    EXPECT_TRUE(fs::is_fifo(folder / "pipe.las"));

    // A device of the null kind of the test's own, so that a fault here never replaces /dev/null.
    if (mknod((folder / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device can be made here: " << std::strerror(errno);
    const auto to_device = run_export(folder, {"w.realtim", "-o", "null"});
    EXPECT_EQ(to_device.exit_code, 0) << to_device.errors;
    EXPECT_TRUE(fs::is_character_file(folder / "null"));
    // At the end, the folder holds exactly the files the test made.
    EXPECT_EQ(names_in(folder.path()),
              (std::set<std::string>{"w.realtim", "real", "link.las", "dangling.las", "pipe.las", "null"}))
        << "no temporary left";
}

TEST(ExportProgram, ImpossibleDatesAreRefused) {
    TempFolder folder;
    folder.write("f.realtim", SectorBytes().params({"a"}).record(100, {1.0f}).bytes);
    // Days past the end of their month, February 29 in a year that is not a leap year, hour 24,
    // month 13, and one step past the accepted limits. Each must exit 2 and quote the date.
    for (const auto* date : {"2026-02-30", "2025-02-29", "2026-04-31", "2026-12-01 24:00",
                             "2106-02-05 06:28:16", "2026-13-01", "4294967296"}) {
        const auto run = run_export(folder, {"--from", date, "f.realtim", "-o", "x.las"});
        EXPECT_EQ(run.exit_code, 2) << date;
        EXPECT_THAT(run.errors, HasSubstr(date));
    }
    // The accepted limits sit one step below the refused ones: a bare number up to 4294967295 and
    // 2106-02-05 06:28:15.
    for (const auto* date : {"2100-02-29", "1969-12-31", "2106-02-05 06:28:15", "4294967295"})
        EXPECT_EQ(run_export(folder, {"--to", date, "f.realtim", "-o", "x.las"}).exit_code, 0) << date;
}

} // namespace
