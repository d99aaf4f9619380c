/*
 * Tests for run_program and run_program_limited start small shell scripts written into a
 * TempFolder and check what the scripts leave behind: files they touch, the folder they ran in,
 * the arguments they saw and the descriptors they inherited. run_program returns whether the
 * program was started and awaited, and can hand back its exit code, which is 128 plus the signal
 * number for a killed program. run_program_limited returns a record of started, ended, timed_out,
 * exit_code and the kept start of standard error, under the time and size limits set in
 * ProgramLimits.
 */
#include "library/process.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A shell script in the folder; returns its full name.
std::string write_script(const TempFolder& folder, const std::string& name, const std::string& body) {
    // The shebang line makes the file runnable by itself once it has execute permission.
    const std::string path = folder.write(name, "#!/bin/sh\n" + body + "\n");
    // 0755 lets the owner write and everyone run the file; without execute bits run_program
    // refuses, as the plain.txt case shows.
    chmod(path.c_str(), 0755);
    return path;
}

TEST(RunProgram, MissingProgramIsNotStarted) {
    TempFolder root;
    EXPECT_FALSE(lib::run_program(root.path() + "no-such-program", std::vector<std::string>{}, "", false));
    EXPECT_FALSE(lib::run_program(root.path(), std::vector<std::string>{}, "", false)); // a folder
    const std::string not_executable = root.write("plain.txt");
    // An existing file without execute permission is also not started.
    EXPECT_FALSE(lib::run_program(not_executable, std::vector<std::string>{}, "", false));
}

TEST(RunProgram, WaitsForTheProgramToEnd) {
    TempFolder root;
    const std::string script =
        write_script(root, "late.sh", "sleep 0.3; echo noise; echo more >&2; touch done");
    ASSERT_TRUE(lib::run_program(script, std::vector<std::string>{}, root.path(), false));
    EXPECT_TRUE(fs::exists(root.path() + "done"));
}

TEST(RunProgram, GivesTheExitCodeOrTheEndingSignal) {
    TempFolder root;
    const struct {
        const char* body;
        int code;
    } cases[] = {{"exit 0", 0}, {"exit 2", 2}, {"kill -9 $$", 128 + 9}};
    // kill -9 $$ kills the shell itself, so the code is 128 + 9 = 137.
    for (const auto& c : cases) {
        // Every pass rewrites the same script.
        const std::string script = write_script(root, "end.sh", c.body);
        int code = -1;
        ASSERT_TRUE(lib::run_program(script, std::vector<std::string>{}, "", false, &code)) << c.body;
        EXPECT_EQ(code, c.code) << c.body;
    }
}

TEST(RunProgram, EmptyCurrentFolderMeansTheProgramsOwn) {
    TempFolder root, elsewhere;
    // The script sits in a subfolder, so running in the program's own folder can be told apart
    // from running in root.
    const std::string script = write_script(root, "bin/where.sh", "pwd > here.txt");
    ASSERT_TRUE(lib::run_program(script, std::vector<std::string>{}, "", false));
    // The expected folder is the resolved path of bin, compared with what pwd printed.
    EXPECT_EQ(read_file(root.path() + "bin/here.txt"), fs::canonical(root.path() + "bin").string() + "\n");

    // A given folder takes over from the program's own.
    ASSERT_TRUE(lib::run_program(script, std::vector<std::string>{}, elsewhere.path(), false));
    EXPECT_TRUE(fs::exists(elsewhere.path() + "here.txt"));
}

TEST(RunProgram, CommandLineTextIsSplitWithQuotedTokens) {
    TempFolder root;
    const std::string script = write_script(root, "args.sh", "printf '[%s]' \"$@\" > args.txt");
    // The text form splits on blanks; double quotes keep a blank inside one argument and are
    // dropped themselves.
    ASSERT_TRUE(lib::run_program(script, std::string_view("e \"/in/a b.7z\" \"-o/w/\" -r"), "", false));
    EXPECT_EQ(read_file(root.path() + "args.txt"), "[e][/in/a b.7z][-o/w/][-r]");

    // The list form passes any name unchanged, quotes included.
    ASSERT_TRUE(lib::run_program(script, std::vector<std::string>{"x \"y\"", ""}, "", false));
    EXPECT_EQ(read_file(root.path() + "args.txt"), "[x \"y\"][]");
}

TEST(RunProgram, ChildInheritsNoOpenFiles) {
    TempFolder root;
    // A descriptor without close-on-exec, placed high so the listing program's own stay clear of it.
    const int opened = open(root.write("data.realtim").c_str(), O_RDONLY);
    // F_DUPFD returns the lowest free descriptor at or above 60, and the copy does not carry
    // close-on-exec.
    const int open_file = fcntl(opened, F_DUPFD, 60);
    close(opened);
    ASSERT_GE(open_file, 60);
    const std::string script = write_script(root, "fds.sh", "ls /proc/self/fd > fds.txt");
    ASSERT_TRUE(lib::run_program(script, std::vector<std::string>{}, "", false));
    // Closed only after the run, so it was open while the child started.
    close(open_file);
    const std::string listing = read_file(root.path() + "fds.txt");
    // ls writes one name per line into a file, so the number is looked for between line breaks.
    EXPECT_EQ(listing.find("\n" + std::to_string(open_file) + "\n"), std::string::npos) << listing;
}

// With SIGCHLD ignored the system reaps the child itself and waitpid fails: the end of the program
// was never seen, which must not read as exit code 0.
TEST(RunProgram, FailureToAwaitTheProgramIsReported) {
    TempFolder root;
    const std::string script = write_script(root, "fails.sh", "exit 3");
    // The previous handler is restored right after the run so later tests see the normal SIGCHLD.
    const auto previous = signal(SIGCHLD, SIG_IGN);
    int code = -1;
    const bool awaited = lib::run_program(script, std::vector<std::string>{}, "", false, &code);
    signal(SIGCHLD, previous);
    EXPECT_FALSE(awaited);
    // code is left at -1 when the program could not be awaited.
    EXPECT_EQ(code, -1);
}

TEST(RunProgramLimited, KeepsTheStartOfStandardErrorAndPassesTheEnvironment) {
    TempFolder root;
    const std::string script =
        write_script(root, "talk.sh",
                     "echo \"$TALVEX_TEST_SETTING\" >&2; head -c 100000 /dev/zero | tr '\\0' x >&2; exit 2");
    lib::ProgramLimits limits;
    // 1000 bytes are kept: "given\n" takes 6, leaving 994 of the 100000 x characters.
    limits.error_text_size = 1000;
    limits.environment = {"TALVEX_TEST_SETTING=given"};
    // {} passes an empty argument list.
    const auto run = lib::run_program_limited(script, {}, "", limits);
    ASSERT_TRUE(run.started && run.ended);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.error_text, "given\n" + std::string(994, 'x'));
}

// A program that never ends is killed at the time limit, and so is one that closed its standard
// error first.
TEST(RunProgramLimited, ProgramRunningPastTheTimeLimitIsKilled) {
    TempFolder root;
    // The first body writes to standard error, then sleeps; the second closes standard error
    // before sleeping, so that stream ends long before the program does.
    for (const char* body : {"echo started >&2; exec sleep 1000", "exec 2>&-; exec sleep 1000"}) {
        const std::string script = write_script(root, "hangs.sh", body);
        lib::ProgramLimits limits;
        limits.time_limit = std::chrono::milliseconds(200);
        limits.error_text_size = 100;
        const auto run = lib::run_program_limited(script, {}, "", limits);
        ASSERT_TRUE(run.started && run.ended) << body;
        EXPECT_TRUE(run.timed_out) << body;
        // The killed program reports 128 plus SIGKILL.
        EXPECT_EQ(run.exit_code, 128 + SIGKILL) << body;
    }
}

} // namespace
