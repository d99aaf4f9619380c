// The archiver that talvex2-unpack starts belongs to that run alone: it dies with a killed run, and
// what anyone else writes into the work folder meanwhile is never merged.

#include "tests/cli/background_program.h"
#include "tests/cli/program_run.h"
#include "tests/pipeline/job_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// talvex2-unpack copied into a folder of its own beside a stand-in archiver script.
struct ProgramWithArchiver : JobSandbox {
    explicit ProgramWithArchiver(const std::string& script) {
        fs::create_directories(root / "program");
        fs::copy_file(bin_folder() + "talvex2-unpack", program());
        write_file(root / "program/7za", "#!/bin/sh\n" + script);
        fs::permissions(root / "program/7za", fs::perms::owner_all);
        write_file(input("p.7z_reg"), "an archive the stand-in does not read");
    }
    std::string program() const { return root / "program/talvex2-unpack"; }
    std::vector<std::string> options() const {
        return {"--from",     configuration.from_path, "--to",   configuration.to_path,
                "--registry", root / "registry.bin",   "--work", work_folder()};
    }
};

// Running, neither ended nor a zombie waiting to be reaped.
bool alive(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto state = line.find(") ");
    return state != std::string::npos && line[state + 2] != 'Z' && line[state + 2] != 'X';
}

TEST(ArchiverBounds, ArchiverDiesWithAKilledRun) {
    TempFolder place;
    const auto pid_file = place / "archiver.pid";
    ProgramWithArchiver sandbox("echo $$ > " + quoted(pid_file + ".part") + "\nmv " +
                                quoted(pid_file + ".part") + " " + quoted(pid_file) + "\nexec sleep 120\n");
    StartedProgram run(sandbox.root.path(), sandbox.program(), sandbox.options());
    ASSERT_TRUE(eventually([&] { return fs::exists(pid_file); }));
    std::string pid = read_file(pid_file);
    pid.pop_back(); // the new line
    ASSERT_TRUE(alive(pid));

    run.kill();
    run.wait();
    EXPECT_TRUE(eventually([&] { return !alive(pid); }, std::chrono::seconds(10)))
        << "the archiver " << pid << " outlived its run";
}

// The stand-in extracts the package and also drops a file of another package into the work folder,
// as an archiver left over from a killed run that extracted into it does.
TEST(ArchiverBounds, FilesTheRunDidNotExtractAreNotMerged) {
    TempFolder place;
    write_file(place / "inpgti.ini", well_description("A", "W").content);
    write_file(place / "x.realtim", realtime_file(time_span(1, 5)));
    write_file(place / "y.realtim", realtime_file(time_span(1, 5)));
    ProgramWithArchiver sandbox("");
    write_file(sandbox.root / "program/7za", "#!/bin/sh\ncp " + quoted(place / "inpgti.ini") + " " +
                                                 quoted(place / "x.realtim") + " \"${3#-o}/\"\ncp " +
                                                 quoted(place / "y.realtim") + " " +
                                                 quoted(sandbox.work_folder()) + "/\n");
    const auto run = run_program_in(sandbox.root.path(), sandbox.program(), sandbox.options());
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(sandbox.data_tree(), (std::set<std::string>{"A/", "A/W/", "A/W/inpgti.ini", "A/W/x.realtim"}));
}

} // namespace
