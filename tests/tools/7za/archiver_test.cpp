// The 7za stand-in, run as the unpacker runs it: 7za e "<archive>" "-o<folder>" -r.

#include "library/process.h"
#include "tests/support/archive_writers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using test_support::ArchiveMember;
using test_support::MemberKind;

extern char** environ;

namespace {

// TALVEX_BIN overrides the location; otherwise the tool is looked for beside the running test
// executable.
fs::path bin_folder() {
    if (const char* bin = std::getenv("TALVEX_BIN"))
        return bin;
    return fs::read_symlink("/proc/self/exe").parent_path();
}

// exit_code stays -1 when the program could not be spawned; errors holds what it wrote to standard
// error.
struct ArchiverRun {
    int exit_code = -1;
    std::string errors;
};

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// What lies in the folder, by name: the contents of regular files, "->target" for links, "/" for
// folders.
std::map<std::string, std::string> folder_contents(const fs::path& folder) {
    // Only the top level is listed, so an extracted subfolder shows up as "/" rather than being
    // merged in. Links are tested first so a link to a folder is reported as a link, not followed.
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const auto name = entry.path().filename().string();
        if (entry.is_symlink())
            contents[name] = "->" + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            contents[name] = "/";
        else
            contents[name] = read_file(entry.path());
    }
    return contents;
}

class Archiver : public testing::Test {
protected:
    void SetUp() override {
        // The pid and test name in the folder name keep concurrent runs and tests apart; the
        // remove_all clears anything a crashed earlier run left.
        sandbox = fs::temp_directory_path() / ("test_7za_" + std::to_string(getpid()) + "_" +
                                               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(sandbox);
        fs::create_directories(sandbox / "out");
    }
    void TearDown() override { fs::remove_all(sandbox); }

    // Runs 7za in the "C" locale, where libarchive would drop non-ASCII names unless the tool
    // chooses its own locale.
    ArchiverRun run_7za(const std::vector<std::string>& arguments,
                        const std::vector<std::string>& more_environment = {}) {
        const auto program = (bin_folder() / "7za").string();
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // The environment is built from scratch rather than inherited, so only the C locale and
        // the extra settings reach the tool.
        std::vector<std::string> environment{"LC_ALL=C", "LANG=C"};
        environment.insert(environment.end(), more_environment.begin(), more_environment.end());
        std::vector<char*> envp;
        for (auto& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);

        const auto errors_path = (sandbox / "errors.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard error goes to a file that is read back below; standard output is discarded.
        posix_spawn_file_actions_addopen(&actions, 2, errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        ArchiverRun run;
        // A child killed by a signal is reported as 128 plus the signal number, so it never looks
        // like a clean exit.
        if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
            int status = 0;
            waitpid(child, &status, 0);
            run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        run.errors = read_file(errors_path);
        // The file is removed so that the sandbox listing in the hostile-members test sees only
        // what extraction made.
        fs::remove(errors_path);
        return run;
    }

    ArchiverRun extract(const fs::path& archive, const std::vector<std::string>& environment = {}) {
        return run_7za({"e", archive.string(), "-o" + (sandbox / "out").string(), "-r"}, environment);
    }

    fs::path sandbox;
};

using Writer = std::function<void(const std::string&, const std::vector<ArchiveMember>&)>;

struct WriterCase {
    const char* name;
    Writer write;
};

const WriterCase k_writers[] = {
    {"7z", test_support::write_7z_archive},
    {"rar4", test_support::write_rar_archive},
    {"rar5", test_support::write_rar5_archive},
};

TEST_F(Archiver, ExtractsEveryFileWithoutItsStoredFolders) {
    for (const auto& writer : k_writers) {
        SCOPED_TRACE(writer.name);
        // The output folder is removed and not recreated, so the tool itself must make it.
        fs::remove_all(sandbox / "out");
        const auto archive = sandbox / "package";
        // The "e" command drops stored folders, so the expected names have no folder part, and the
        // empty member must still appear as an empty file.
        writer.write(archive, {{"inpgti.ini", "[pore]\r\nhole=7\r\n"},
                               {"data/1.realtim.compr1", std::string("\x00\x01\xFF", 3)},
                               {"data/deep/empty.rac", ""}});
        const auto run = extract(archive);
        EXPECT_EQ(run.exit_code, 0) << run.errors;
        EXPECT_EQ(folder_contents(sandbox / "out"),
                  (std::map<std::string, std::string>{{"inpgti.ini", "[pore]\r\nhole=7\r\n"},
                                                      {"1.realtim.compr1", std::string("\x00\x01\xFF", 3)},
                                                      {"empty.rac", ""}}));
    }
}

TEST_F(Archiver, HostileMembersCreateNothingOutsideTheFolderAndNoLinks) {
    const fs::path outside = sandbox / "outside.txt";
    for (const auto& writer : k_writers) {
        SCOPED_TRACE(writer.name);
        fs::remove_all(sandbox / "out");
        fs::create_directories(sandbox / "out");
        std::ofstream(outside) << "keep";
        // A link already in the folder under a member's name is replaced, never written through.
        fs::create_symlink(outside, sandbox / "out" / "trap");

        // A parent escape, an absolute path, the name of the planted link, and two link members.
        // The expectation below keeps only the three regular members, by their last name
        // component, with trap turned into a regular file.
        std::vector<ArchiveMember> members = {
            {"../escaped", "up"},
            {"/tmp/absolute", "abs"},
            {"trap", "data"},
            {"link", outside.string(), MemberKind::symbolic_link},
            {"uplink", "../outside.txt", MemberKind::symbolic_link},
        };
        // A hard-link member is added only for the rar5 writer.
        if (writer.name == std::string("rar5"))
            members.push_back({"hard", "trap", MemberKind::hard_link});
        const auto archive = sandbox / "package";
        writer.write(archive, members);

        const auto run = extract(archive);
        EXPECT_EQ(run.exit_code, 0) << run.errors;
        EXPECT_EQ(
            folder_contents(sandbox / "out"),
            (std::map<std::string, std::string>{{"escaped", "up"}, {"absolute", "abs"}, {"trap", "data"}}));
        // outside.txt must still read "keep" and nothing new may appear beside out; errors.txt is
        // absent because run_7za removes it.
        EXPECT_EQ(folder_contents(sandbox),
                  (std::map<std::string, std::string>{
                      {"out", "/"}, {"outside.txt", "keep"}, {"package", read_file(archive)}}));
        // The absolute member must not reach the real /tmp.
        EXPECT_FALSE(fs::exists("/tmp/absolute"));
    }
}

// Skipped as the rzip reader skips them: the rest of the archive is extracted and the archive counts
// as whole.
TEST_F(Archiver, MembersThatAreNoFileNameAreSkippedAndReported) {
    const auto archive = sandbox / "package.rar";
    // ".." and "dir/." have no file name part: both are reported, only good is extracted, and the
    // exit code stays 0.
    test_support::write_rar_archive(archive, {{"..", "a"}, {"dir/.", "b"}, {"good", "c"}});
    const auto run = extract(archive);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.errors.find("not a file name"), std::string::npos) << run.errors;
    EXPECT_EQ(folder_contents(sandbox / "out"), (std::map<std::string, std::string>{{"good", "c"}}));
}

// A NUL byte in a Windows-1251 name would cut it short: both members would become "report.txt",
// the second silently replacing the first.
TEST_F(Archiver, NamesHoldingANulByteAreSkippedAndReported) {
    using namespace std::string_literals;
    const auto archive = sandbox / "package.rar";
    // The fourth field is the same Windows-1251-only flag the Cyrillic test sets. The report
    // prints each NUL as "?".
    test_support::write_rar_archive(archive, {{"report.txt\0.exe"s, "program", MemberKind::file, true},
                                              {"report.txt\0.bak"s, "backup", MemberKind::file, true},
                                              {"good", "c", MemberKind::file, true}});
    const auto run = extract(archive);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.errors.find("report.txt?.exe: not a file name"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("report.txt?.bak: not a file name"), std::string::npos) << run.errors;
    EXPECT_EQ(folder_contents(sandbox / "out"), (std::map<std::string, std::string>{{"good", "c"}}));
}

TEST_F(Archiver, DamagedStoredRarMemberIsReportedAndTheOthersExtracted) {
    const auto archive = sandbox / "package.rar";
    // The fifth field marks 2.tim as damaged: the run must fail and name it, while 1.tim and 3.tim
    // are still extracted.
    test_support::write_rar_archive(archive, {{"1.tim", std::string(145, 'a')},
                                              {"2.tim", std::string(145, 'b'), MemberKind::file, false, true},
                                              {"3.tim", std::string(145, 'c')}});
    const auto run = extract(archive);
    EXPECT_NE(run.exit_code, 0);
    EXPECT_NE(run.errors.find("2.tim"), std::string::npos) << run.errors;
    EXPECT_EQ(folder_contents(sandbox / "out"),
              (std::map<std::string, std::string>{{"1.tim", std::string(145, 'a')},
                                                  {"3.tim", std::string(145, 'c')}}));
}

TEST_F(Archiver, DamagedArchiveEndsWithAnError) {
    const auto archive = sandbox / "package.7z_reg";
    std::string data;
    // The data are long enough that the byte offsets 40 to 104 used below fall inside the archive.
    for (int i = 0; i < 4000; ++i)
        data += std::to_string(i * 7919 % 10007);
    test_support::write_7z_archive(archive, {{"a.realtim", data}, {"b.realtim", data + "b"}});
    const auto whole = read_file(archive);
    const struct {
        const char* name;
        std::string bytes;
    } damages[] = {
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"packed data changed", whole.substr(0, 40) + std::string(64, '\x55') + whole.substr(104)},
        {"no archive at all", "plain text, not an archive"},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        std::ofstream(archive, std::ios::binary | std::ios::trunc) << damage.bytes;
        const auto run = extract(archive);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_NE(run.errors.find(archive.string()), std::string::npos) << run.errors;
    }
}

// A stored RAR 4 archive whose one file header claims a packed size of -41 in 64 bits: the size
// of the header itself, so a header walk that adds it comes back to the same header for ever. Only
// these bytes show it (found by fuzzing). Run under a time limit, so a hang fails the test.
TEST_F(Archiver, FileHeaderLeadingBackToItselfEndsWithAnError) {
    const unsigned char bytes[] = {
        0x52, 0x61, 0x72, 0x21, 0x1a, 0x07, 0x00, 0xcf, 0x90, 0x73, 0x00, 0x00, 0x0d, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0xff, 0xd8, 0x74, 0x00, 0x81, 0x29, 0x00, 0xd7, 0xff, 0xff, 0xff, 0x05,
        0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x30, 0x01, 0x00,
        0xa4, 0x81, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0x61};
    const auto archive = sandbox / "hostile.rar";
    std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    // run_program_limited is used instead of run_7za so that a looping header walk is ended at 60
    // seconds rather than hanging the test.
    lib::ProgramLimits limits;
    limits.time_limit = std::chrono::seconds(60);
    limits.error_text_size = 4096;
    const auto run = lib::run_program_limited(
        (bin_folder() / "7za").string(), {"e", archive.string(), "-o" + (sandbox / "out").string(), "-r"}, "",
        limits);
    // If the program never started or never ended, the remaining checks would be meaningless, so
    // the test stops here.
    ASSERT_TRUE(run.started && run.ended);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.error_text.find(archive.string()), std::string::npos) << run.error_text;
}

// A few kilobytes of archive may hold gigabytes of zeros: the limits the unpacker passes stop the
// extraction as the data is written, leave the member that passed them out and say so.
TEST_F(Archiver, LimitsStopTheExtractionAsTheDataIsWritten) {
    const auto archive = sandbox / "package.7z";
    test_support::write_7z_archive(archive,
                                   {{"inpgti.ini", "[pore]"}, {"x.bin", std::string(4 << 20, '\0')}});
    const std::map<std::string, std::string> only_the_description{{"inpgti.ini", "[pore]"}};
    const struct {
        const char* setting;
        const char* message;
        std::map<std::string, std::string> extracted;
    } cases[] = {
        {"TALVEX2_UNPACK_LIMIT=1048576", "x.bin: the unpacked data pass the limit of 1048576 bytes",
         only_the_description},
        {"TALVEX2_FREE_SPACE_MARGIN=4611686018427387904",
         "less than 4611686018427387904 bytes would stay free",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        fs::remove_all(sandbox / "out");
        const auto run = extract(archive, {c.setting});
        // Both limits end the run with exit code 8.
        EXPECT_EQ(run.exit_code, 8);
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        EXPECT_EQ(folder_contents(sandbox / "out"), c.extracted);
    }
    fs::remove_all(sandbox / "out");
    // 4194310 is x.bin's 4194304 bytes plus the 6 bytes of "[pore]", so a limit equal to the whole
    // unpacked size still passes.
    EXPECT_EQ(extract(archive, {"TALVEX2_UNPACK_LIMIT=4194310"}).exit_code, 0);
    EXPECT_EQ(fs::file_size(sandbox / "out/x.bin"), 4u << 20);
}

TEST_F(Archiver, CyrillicNamesArriveAsUtf8FileNames) {
    const std::string name = "Скважина №1 ёж.ini";
    const struct {
        const char* name;
        Writer write;
        bool cp1251_name;
    } cases[] = {
        {"7z", test_support::write_7z_archive, false},
        {"rar4 with Unicode form", test_support::write_rar_archive, false},
        {"rar4 in Windows-1251 only", test_support::write_rar_archive, true},
        {"rar5", test_support::write_rar5_archive, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(sandbox / "out");
        const auto archive = sandbox / "package";
        // The member sits in a Cyrillic folder that "e" drops. With cp1251_name the name is stored
        // only in Windows-1251, and the tool must still write it as UTF-8 under the C locale.
        c.write(archive, {{"папка/" + name, "x", MemberKind::file, c.cp1251_name}});
        const auto run = extract(archive);
        EXPECT_EQ(run.exit_code, 0) << run.errors;
        EXPECT_EQ(folder_contents(sandbox / "out"), (std::map<std::string, std::string>{{name, "x"}}));
    }
}

TEST_F(Archiver, CreatesTheMissingFolderAndReplacesFilesOfTheSameName) {
    const auto archive = sandbox / "package.7z";
    // Both members flatten to "same", so the later one must replace the earlier one; the output
    // folder and its parent do not exist yet.
    test_support::write_7z_archive(archive, {{"a/same", "first"}, {"b/same", "second"}});
    const auto folder = sandbox / "new" / "work";
    const auto run = run_7za({"e", archive.string(), "-o" + folder.string(), "-r"});
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(folder_contents(folder), (std::map<std::string, std::string>{{"same", "second"}}));
}

TEST_F(Archiver, RefusesAnUnknownCommandLine) {
    // No arguments, another command, a missing archive, an extra argument and an unknown switch
    // each must be refused with exit code 7.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {}, {"x", "a.7z"}, {"e"}, {"e", "a.7z", "b.7z"}, {"e", "a.7z", "-p"}}) {
        EXPECT_EQ(run_7za(arguments).exit_code, 7);
    }
}

} // namespace
