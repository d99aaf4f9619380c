// talvex2-unpack as a user runs it: options, defaults from the state folder, outputs and exit codes.

#include "pipeline/run_lock.h"
#include "pipeline/work_folder.h"
#include "tests/cli/program_run.h"
#include "tests/pipeline/job_fixture.h"
#include "tests/support/archive_writers.h"
#include "tests/support/own_mounts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string k_program = "talvex2-unpack";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A sandbox with one good package, and the options that point the program at it.
struct CliSandbox : JobSandbox {
    // Each sandbox starts with one good package under sub/, so a run with the plain options has
    // one well to unpack; tests that need more or damaged packages write them beside it.
    CliSandbox() {
        write_package("sub/p.zreg",
                      {well_description("Северная", "12"), realtime_entry("x.realtim", {1, 2, 3})});
    }
    // The folder options come as name and value pairs in a fixed order, so index 5 holds the
    // registry path and index 7 the work path; tests overwrite those slots by index, and
    // reordering this list would make them replace the wrong value. Extra arguments go after the
    // folders.
    std::vector<std::string> options(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> arguments{
            "--from",     configuration.from_path, "--to",   configuration.to_path,
            "--registry", registry_file(),         "--work", work_folder()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    }
    // The registry sits at the sandbox root, outside the input and data folders; a refused run is
    // shown to have saved nothing by this file not existing.
    std::string registry_file() const { return root / "registry.bin"; }
    // The sandbox root is the current folder of the program, so relative paths on its command line
    // are taken from there, and the captured output is written there too.
    ProgramRun run(const std::vector<std::string>& arguments) const {
        return run_program_in(root.path(), bin_folder() + k_program, arguments);
    }
};

// Help is printed with exit code 0 and nothing is unpacked; the checks cover the single-run usage,
// the watch usage and the archiver time limit line, in the wording the program prints.
TEST(UnpackCli, HelpGoesToStandardOutput) {
    CliSandbox sandbox;
    const auto run = sandbox.run({"--help"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(contains(run.output, "talvex2-unpack [--from")) << run.output;
    EXPECT_TRUE(contains(run.output, "talvex2-unpack --watch [--settle")) << run.output;
    EXPECT_TRUE(contains(run.output, "archiver_timeout_s (1800 с на работу архиватора). 0 - без предела."))
        << run.output;
}

// Each bad usage is added after valid folder options, so exit code 2 comes from that usage alone.
// The comments on the list give the case each entry covers, such as a value that would overflow a
// duration or a poll interval short enough to spin.
TEST(UnpackCli, BadUsageExitsWith2AndTouchesNothing) {
    const std::vector<std::vector<std::string>> usages = {
        {"--bogus"},
        {"a.zreg", "b.zreg"},
        {"--to"},
        {"--to="},
        {"--registry", ""},
        {"--settle", "1"},
        {"--watch", "--settle", "-1"},
        {"--watch", "--settle=1s"},
        {"--watch", "a.zreg"},
        {"--watch", "--settle", "1e10"}, // overflowed a duration
        {"--watch", "--settle", "1e30"}, // acted as 0
        {"--watch", "--settle", "86400.5"},
        {"--watch", "--poll", "0"},
        {"--watch", "--poll", "nan"},
        {"--watch", "--poll", "0.000001"}, // a busy loop
        {"--watch", "--poll", "0.99"},
        {"--watch", "--retry", "-1"},
        {"--watch", "--retry", "1e300"},
        {"--poll", "5"},
        {"--retry", "5"},
        {"--json"},
        {"--watch=yes"},
        {"--wat", "a.zreg"},         // --watch shortened
        {"a.zreg", "--", "--watch"}, // two packages: after "--" nothing is an option
        {"--status"}};               // with the folders of a run
    // A fresh sandbox for each usage, so a registry saved by one case cannot make another pass or
    // fail.
    for (const auto& usage : usages) {
        SCOPED_TRACE(usage.front());
        CliSandbox sandbox;
        auto arguments = sandbox.options();
        arguments.insert(arguments.end(), usage.begin(), usage.end());
        const auto run = sandbox.run(arguments);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_TRUE(contains(run.errors, "talvex2-unpack: ")) << run.errors;
        EXPECT_TRUE(run.output.empty());
        // A refused command line must stop before the registry is written; its absence shows
        // nothing was recorded as processed.
        EXPECT_FALSE(fs::exists(sandbox.registry_file()));
    }
}

// The report goes to standard output and the progress, a line naming the package then 100%, to
// standard error; the unpacked well file holds the record times 1, 2, 3 from the package.
TEST(UnpackCli, ReportToOutputProgressToErrorsAndRegistrySavedAfterTheRun) {
    CliSandbox sandbox;
    const auto package = sandbox.input("sub/p.zreg");
    auto run = sandbox.run(sandbox.options());
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(run.output, k_report_heading + "\n" + data_line("12", "x.realtim") + "\n");
    EXPECT_EQ(run.errors, "Обрабатывается файл \"" + package + "\"\n100%\n");
    EXPECT_EQ(record_times(sandbox.data("Северная/12/x.realtim")), (std::vector<std::uint32_t>{1, 2, 3}));

    // The registry is read back as the program saved it; the recorded size equal to the package's
    // size on disk is what the next run compares against.
    FilesDataStorage registry;
    registry.load(sandbox.registry_file());
    FileData recorded;
    ASSERT_TRUE(registry.find(package, recorded));
    EXPECT_EQ(recorded.size, lib::file_size(package));

    // The same package on a second run is already in the registry, so the report says there is
    // nothing new.
    run = sandbox.run(sandbox.options());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, k_report_heading + "\n" + k_nothing_new + "\n");
}

// Packed bytes that are not zlib make this package fail: exit code 1, an error naming it, and no
// registry entry, so the next run tries it again while the good package beside it is recorded.
TEST(UnpackCli, FailedPackageExitsWith1AndIsLeftForTheNextRun) {
    CliSandbox sandbox;
    auto damaged = realtime_entry("x.realtim", {1});
    damaged.packed = std::string("not zlib");
    sandbox.write_package("bad.zreg", {well_description("A", "W"), damaged});
    const auto run = sandbox.run(sandbox.options());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(contains(run.errors, "ОШИБКА: Произошла ошибка при распаковке файла \"" +
                                         sandbox.input("bad.zreg") + "\": "))
        << run.errors;
    FilesDataStorage registry;
    registry.load(sandbox.registry_file());
    FileData ignored;
    EXPECT_FALSE(registry.find(sandbox.input("bad.zreg"), ignored));
    EXPECT_TRUE(registry.find(sandbox.input("sub/p.zreg"), ignored));
}

// Exit 4 for the damaged well file; with a package that failed beside it, 1 and 4 together: 5.
TEST(UnpackCli, MergeIntoDamagedWellFileExitsWith4AndReportsWhereItsOriginalIs) {
    // Runs once with the damaged well file alone and once with a failing package as well, so both
    // the code 4 and the combined code 5 are seen.
    for (const bool package_fails : {false, true}) {
        SCOPED_TRACE(package_fails ? "and a package fails" : "alone");
        CliSandbox sandbox;
        // A well file of records 1 to 100 with 300 bytes in its middle overwritten by one repeated
        // byte, so part of it can still be read.
        std::string damaged = realtime_file(time_span(1, 100));
        damaged.replace(damaged.size() / 2, 300, std::string(300, '\x77'));
        const auto well_path = sandbox.data("Северная/12/x.realtim");
        write_file(well_path, damaged);
        sandbox.write_package("later.zreg",
                              {well_description("Северная", "12"), realtime_entry("x.realtim", {500, 501})});
        if (package_fails) {
            auto not_zlib = realtime_entry("x.realtim", {1});
            not_zlib.packed = std::string("not zlib");
            sandbox.write_package("bad.zreg", {well_description("A", "W"), not_zlib});
        }

        const auto run = sandbox.run(sandbox.options());
        // The exit codes add up: 1 for a failed package and 4 for a damaged well file give 5 when
        // both happen.
        EXPECT_EQ(run.exit_code, package_fails ? 5 : 4) << run.errors;
        // The report names the well file, says how many records were read from it, and where its
        // original bytes were kept beside it.
        EXPECT_TRUE(
            contains(run.output, "Файл скважины '" + well_path + "' повреждён: из него прочитано записей: "))
            << run.output;
        EXPECT_TRUE(contains(run.output, "; его исходные байты сохранены в '" + well_path + ".damaged-"))
            << run.output;
    }
    // Help lists codes 4 and 5 so that users can read the combined value.
    const auto help = CliSandbox().run({"--help"}).output;
    EXPECT_TRUE(contains(help, "4 - всё распаковано, но файл скважины")) << help;
    EXPECT_TRUE(contains(help, "5 - и то, и другое")) << help;
}

// A registry path that is a device or a pipe is refused before anything is unpacked.
TEST(UnpackCli, RegistryPathThatIsNoRegularFileIsRefused) {
    // A named pipe in place of the registry file; opening it could block a run, so it must be
    // refused before any work.
    CliSandbox sandbox;
    const auto pipe = sandbox.root / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    auto arguments = sandbox.options();
    // Slot 5 is the registry value in the order options() builds.
    arguments[5] = pipe; // after --registry
    const auto run = sandbox.run(arguments);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_TRUE(contains(run.errors, "Реестр обработанных пакетов " + pipe + " не является обычным файлом"))
        << run.errors;
    // The pipe is left as it was and the data folder stays empty, so the refusal came before
    // anything was unpacked.
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_TRUE(sandbox.data_tree().empty());
}

// Emptying such a work folder would delete the packages or the unpacked data.
TEST(UnpackCli, WorkFolderThatIsInsideOrHoldsTheInputOrDataFolderIsRefused) {
    // Each case gives a work folder that is, lies inside or holds the input or data folder; the
    // last reaches the input folder through a symbolic link made in the lambda, so only a check on
    // the folder itself, not on its path text, can catch it.
    const struct {
        const char* what;
        std::function<std::string(const CliSandbox&)> work;
    } cases[] = {
        {"the input folder", [](const CliSandbox& s) { return s.configuration.from_path; }},
        {"the data folder", [](const CliSandbox& s) { return s.configuration.to_path; }},
        {"inside the input folder", [](const CliSandbox& s) { return s.input("work"); }},
        {"inside the data folder", [](const CliSandbox& s) { return s.data("work"); }},
        {"holding both", [](const CliSandbox& s) { return s.root.path(); }},
        {"the input folder through a link",
         [](const CliSandbox& s) {
             fs::create_directory_symlink(s.configuration.from_path, s.root / "link");
             return s.root / "link";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CliSandbox sandbox;
        // The data folder is made first so the cases that name it point at an existing folder.
        fs::create_directories(sandbox.configuration.to_path);
        auto arguments = sandbox.options();
        // Slot 7 is the work folder value in the order options() builds.
        arguments[7] = c.work(sandbox); // after --work
        const auto run = sandbox.run(arguments);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_TRUE(contains(run.errors, "Рабочая папка ")) << run.errors;
        EXPECT_TRUE(fs::exists(sandbox.input("sub/p.zreg")));
        EXPECT_TRUE(sandbox.data_tree().empty());
        EXPECT_FALSE(fs::exists(sandbox.registry_file()));
    }
}

// The data folder by another name: a bind mount of it given as the work folder, or a folder inside that
// mount. Its path says nothing; the folder itself does.
TEST(UnpackCli, WorkFolderThatIsTheDataFolderThroughABindMountIsRefused) {
    // A bind mount needs the superuser and a mount namespace of its own; without them the test is
    // skipped, not failed.
    if (!own_mounts())
        GTEST_SKIP() << "mounting needs the superuser and a mount namespace of its own";
    for (const std::string inside : {"", "work"}) {
        SCOPED_TRACE("work folder: bound/" + inside);
        CliSandbox sandbox;
        fs::create_directories(sandbox.configuration.to_path);
        // The bound folder shows the data folder's contents under a path that shares no text with
        // it.
        const auto bound = sandbox.root.make_folder("bound");
        ASSERT_EQ(mount(sandbox.configuration.to_path.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr), 0)
            << std::strerror(errno);
        // Detaches the mount when the loop pass ends, also when a later check fails, so the next
        // case and the sandbox removal do not meet a live mount.
        struct Unmount {
            std::string point;
            ~Unmount() { umount2(point.c_str(), MNT_DETACH); }
        } unmount_at_end{bound};
        auto arguments = sandbox.options();
        arguments[7] = bound + inside; // after --work
        const auto run = sandbox.run(arguments);
        EXPECT_EQ(run.exit_code, 2) << run.output;
        EXPECT_TRUE(contains(run.errors, "не может совпадать с папкой данных")) << run.errors;
        EXPECT_TRUE(sandbox.data_tree().empty());
        EXPECT_FALSE(fs::exists(sandbox.registry_file()));
    }
}

// No --from is given and the package is named by a path relative to the root; the registry key is
// the full path, and only the named package is unpacked, since the data tree holds Южная alone and
// not the sandbox's own package.
TEST(UnpackCli, RelativePathsBecomeFullPathsAndOnePackageCanBeNamed) {
    CliSandbox sandbox;
    sandbox.write_package("other.zreg", {well_description("Южная", "3"), realtime_entry("x.realtim", {1})});
    const auto run =
        sandbox.run({"--to", "data", "--registry", "registry.bin", "--work", "work/", "input/other.zreg"});
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(sandbox.data_tree(),
              (std::set<std::string>{"Южная/", "Южная/3/", "Южная/3/x.realtim", "Южная/3/inpgti.ini"}));
    FilesDataStorage registry;
    registry.load(sandbox.registry_file());
    ASSERT_EQ(registry.entries().size(), 1u);
    EXPECT_EQ(registry.entries().begin()->first, sandbox.input("other.zreg"));
}

// The same run however its command line is written: values after '=' or as the next argument, the
// package before or after the options, or after "--".
TEST(UnpackCli, OptionsAndThePackageInAnyOrderAndForm) {
    // Values after '=' or as the next argument, the package first or after "--": each form must
    // give the same data tree.
    const std::vector<std::vector<std::string>> command_lines = {
        {"--to=data", "--registry=registry.bin", "--work=work/", "input/other.zreg"},
        {"input/other.zreg", "--to", "data", "--registry", "registry.bin", "--work", "work/"},
        {"--to", "data", "--registry=registry.bin", "--work", "work/", "--", "input/other.zreg"},
    };
    for (const auto& arguments : command_lines) {
        SCOPED_TRACE(arguments.front());
        CliSandbox sandbox;
        sandbox.write_package("other.zreg",
                              {well_description("Южная", "3"), realtime_entry("x.realtim", {1})});
        const auto run = sandbox.run(arguments);
        EXPECT_EQ(run.exit_code, 0) << run.errors;
        EXPECT_EQ(sandbox.data_tree(),
                  (std::set<std::string>{"Южная/", "Южная/3/", "Южная/3/x.realtim", "Южная/3/inpgti.ini"}));
    }
}

// A copy of the program in a folder of its own, with a talvex2.ini beside it that names the input
// and data folders, runs with no arguments.
TEST(UnpackCli, DefaultsComeFromTheSettingsFileBesideTheProgram) {
    CliSandbox sandbox;
    const auto program_folder = sandbox.root / "program/";
    fs::create_directories(program_folder);
    fs::copy_file(bin_folder() + k_program, program_folder + k_program);
    write_file(program_folder + "talvex2.ini", "[options]\nto_path=" + sandbox.configuration.to_path +
                                                   "\nfrom_path=" + sandbox.configuration.from_path + "\n");

    const auto run = run_program_in(sandbox.root.path(), program_folder + k_program, {});
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_TRUE(fs::exists(sandbox.data("Северная/12/x.realtim")));
    // The work folder and the registry are made beside the program when none is named, as
    // temp.dir.tmp and TemporaryFileData.bin.
    EXPECT_TRUE(fs::is_directory(program_folder + "temp.dir.tmp"));
    FilesDataStorage registry;
    registry.load(program_folder + "TemporaryFileData.bin");
    EXPECT_EQ(registry.entries().size(), 1u);

    // Without the settings file and without --from the program has no input folder, exits with 2
    // and names the option it needs.
    fs::remove(program_folder + "talvex2.ini");
    const auto without_input = run_program_in(sandbox.root.path(), program_folder + k_program, {});
    EXPECT_EQ(without_input.exit_code, 2);
    EXPECT_TRUE(contains(without_input.errors, "--from")) << without_input.errors;
}

// A program folder that is read-only for everyone makes the program keep its state in the per-user
// folders named by the XDG variables.
TEST(UnpackCli, StateGoesToThePerUserFoldersWhenTheProgramFolderIsReadOnly) {
    CliSandbox sandbox;
    const auto program_folder = sandbox.root / "program/";
    const auto home = sandbox.root / "home/";
    fs::create_directories(program_folder);
    fs::create_directories(home);
    fs::copy_file(bin_folder() + k_program, program_folder + k_program);
    const auto everyone = fs::perms::all;
    // The sandbox root, home and input folder are opened to everyone so that the ordinary user the
    // program may run as can read the input and write under home.
    for (const auto& folder : {sandbox.root.path(), home, sandbox.configuration.from_path})
        fs::permissions(folder, everyone);
    fs::permissions(program_folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);

    // The superuser may write anywhere: the program then runs as an ordinary user.
    std::string program = program_folder + k_program;
    // The data folder goes under home, which everyone may write, so the run succeeds whichever
    // user runs it.
    std::vector<std::string> arguments{"--from", sandbox.configuration.from_path, "--to", home + "data"};
    // As root the program could write to the read-only folder and the test would prove nothing, so
    // setpriv runs it as user and group 65534 with no extra groups; without setpriv the test is
    // skipped.
    if (geteuid() == 0) {
        if (!fs::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "running as root without setpriv to drop to an ordinary user";
        arguments.insert(arguments.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
        program = "/usr/bin/setpriv";
    }
    // The environment settings pass through env, so each XDG folder is given explicitly under
    // home.
    const auto run =
        run_program_in(sandbox.root.path(), program, arguments,
                       {"HOME=" + home, "XDG_STATE_HOME=" + home + "state",
                        "XDG_CACHE_HOME=" + home + "cache", "XDG_CONFIG_HOME=" + home + "config"});
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_TRUE(fs::is_directory(home + "cache/talvex2/temp.dir.tmp"));
    EXPECT_TRUE(fs::is_directory(home + "config/talvex2"));
    FilesDataStorage registry;
    registry.load(home + "state/talvex2/TemporaryFileData.bin");
    EXPECT_EQ(registry.entries().size(), 1u);
    // Nothing was written beside the program, even when the superuser started the test.
    EXPECT_FALSE(fs::exists(program_folder + "TemporaryFileData.bin"));
}

// An installed layout: the program in bin/, its archiver in the private lib/talvex2/.
struct InstalledCopy {
    // Copies the program into usr/bin and the 7za archiver into usr/lib/talvex2, and makes an
    // empty home folder for the per-user files.
    explicit InstalledCopy(const CliSandbox& sandbox)
        : prefix(sandbox.root / "usr/"), home(sandbox.root / "home/") {
        fs::create_directories(prefix + "bin");
        fs::create_directories(prefix + "lib/talvex2");
        fs::create_directories(home);
        fs::copy_file(bin_folder() + k_program, program());
        fs::copy_file(bin_folder() + "7za", prefix + "lib/talvex2/7za");
    }
    std::string program() const { return prefix + "bin/" + k_program; }
    // The settings that name the sandbox's folders, where the desktop program writes them.
    static std::string settings(const CliSandbox& sandbox) {
        return "[options]\nto_path=" + sandbox.configuration.to_path +
               "\nfrom_path=" + sandbox.configuration.from_path + "\n";
    }

    std::string prefix;
    std::string home;
};

// Every XDG variable unset, empty or relative (which counts as unset): the defaults below HOME. The
// state goes there even though bin/ is writable (as it is for root), the settings come from the
// configuration folder, and a RAR package reaches the private archiver.
TEST(UnpackCli, InstalledProgramKeepsItsFilesInThePerUserFoldersAndFindsItsPrivateArchiver) {
    // Settings are only in home/.config/talvex2, so the run has folders only if it looks there
    // when XDG_CONFIG_HOME is unset.
    CliSandbox sandbox;
    const InstalledCopy installed(sandbox);
    const auto& home = installed.home;
    fs::create_directories(home + ".config/talvex2");
    write_file(home + ".config/talvex2/talvex2.ini", InstalledCopy::settings(sandbox));
    const auto description = well_description("Южная", "7");
    // A RAR package can only be unpacked through the archiver, which sits in lib/talvex2 and not
    // beside the program.
    test_support::write_rar_archive(sandbox.input("r.rar"), {{description.name, description.content},
                                                             {"y.realtim", realtime_file({4, 5})}});

    // The environment entries go to env, so "-u" and the name after it unset XDG_CONFIG_HOME; the
    // others are set empty or relative.
    const auto run = run_program_in(sandbox.root.path(), installed.program(), {},
                                    {"-u", "XDG_CONFIG_HOME", "HOME=" + home,
                                     "XDG_STATE_HOME=", "XDG_CACHE_HOME=relative/cache", "XDG_DATA_HOME="});
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(record_times(sandbox.data("Южная/7/y.realtim")), (std::vector<std::uint32_t>{4, 5}));
    FilesDataStorage registry;
    registry.load(home + ".local/state/talvex2/TemporaryFileData.bin");
    // Two entries: the sandbox's own package and the RAR package.
    EXPECT_EQ(registry.entries().size(), 2u);
    EXPECT_TRUE(fs::is_directory(home + ".cache/talvex2/temp.dir.tmp"));
    // The relative cache path was ignored; had it been used, it would have been made under the
    // sandbox root, the current folder.
    EXPECT_FALSE(fs::exists(sandbox.root / "relative"));
    EXPECT_FALSE(fs::exists(home + ".local/share"));
    EXPECT_FALSE(fs::exists(installed.prefix + "bin/TemporaryFileData.bin"));
    EXPECT_FALSE(fs::exists(installed.prefix + "bin/temp.dir.tmp"));
}

// Without HOME the per-user folders have no name: the program says so instead of making them at
// the root of the file system. With the XDG variables alone it runs.
TEST(UnpackCli, InstalledProgramWithoutHomeSaysSoUnlessTheXdgFoldersAreNamed) {
    // The same installed copy run twice: once with HOME and every XDG variable unset, once with
    // only the XDG folders named.
    CliSandbox sandbox;
    const InstalledCopy installed(sandbox);
    const std::vector<std::string> folders{"--from", sandbox.configuration.from_path, "--to",
                                           sandbox.configuration.to_path};

    const auto refused = run_program_in(sandbox.root.path(), installed.program(), folders,
                                        {"-u", "HOME", "-u", "XDG_CONFIG_HOME", "-u", "XDG_STATE_HOME", "-u",
                                         "XDG_CACHE_HOME", "-u", "XDG_DATA_HOME"});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_TRUE(contains(refused.errors, "HOME")) << refused.errors;
    EXPECT_FALSE(fs::exists(sandbox.data("Северная/12/x.realtim")));
    // None of the per-user folders was made at the root of the file system, which is where paths
    // built from an unset HOME would land.
    for (const auto* at_the_root : {"/.config/talvex2", "/.local/state/talvex2", "/.cache/talvex2"})
        EXPECT_FALSE(fs::exists(at_the_root)) << at_the_root;

    // HOME stays unset but the config, state and cache folders are named, so the program has every
    // folder it needs.
    const auto named =
        run_program_in(sandbox.root.path(), installed.program(), folders,
                       {"-u", "HOME", "XDG_CONFIG_HOME=" + installed.home + "c",
                        "XDG_STATE_HOME=" + installed.home + "s", "XDG_CACHE_HOME=" + installed.home + "w"});
    EXPECT_EQ(named.exit_code, 0) << named.errors;
    EXPECT_TRUE(fs::exists(installed.home + "s/talvex2/TemporaryFileData.bin"));
}

// An earlier version kept everything in ~/.local/share/Talvex2/. The first run moves the settings
// and the registry to their folders and says so, clears what only a run needed, and the moved
// files are the ones in use: the settings name the folders, and the package the moved registry
// holds is not unpacked again. A later run has nothing to move and says nothing of it.
TEST(UnpackCli, InstalledProgramMovesTheEarlierDataFolderOnceAndSaysSo) {
    // The earlier folder holds settings, a registry, a leftover work folder with its lock file and
    // a .handle file; only the settings and registry should move.
    CliSandbox sandbox;
    const InstalledCopy installed(sandbox);
    const auto old_folder = installed.home + ".local/share/Talvex2/";
    fs::create_directories(old_folder + "temp.dir.tmp/.talvex2-work");
    write_file(old_folder + "talvex2.ini", InstalledCopy::settings(sandbox));
    write_file(old_folder + "temp.dir.tmp.lock", "");
    write_file(old_folder + ".handle", "[MainForm]\nHandle=1\n");
    FilesDataStorage earlier;
    const auto package = sandbox.input("sub/p.zreg");
    // The earlier registry already holds the sandbox's package with its current size, so if the
    // moved registry is the one read, the package is not unpacked.
    earlier.set(package, {static_cast<std::int32_t>(fs::file_size(package))});
    ASSERT_TRUE(earlier.save(old_folder + "TemporaryFileData.bin"));
    const std::vector<std::string> environment{
        "HOME=" + installed.home, "XDG_CONFIG_HOME=", "XDG_STATE_HOME=", "XDG_CACHE_HOME=", "XDG_DATA_HOME="};

    const auto first = run_program_in(sandbox.root.path(), installed.program(), {}, environment);
    EXPECT_EQ(first.exit_code, 0) << first.errors;
    // Each moved file is at its new place and its new path is named on standard error.
    for (const auto* moved : {".config/talvex2/talvex2.ini", ".local/state/talvex2/TemporaryFileData.bin"}) {
        EXPECT_TRUE(fs::exists(installed.home + moved)) << moved;
        EXPECT_TRUE(contains(first.errors, installed.home + moved)) << first.errors;
    }
    EXPECT_FALSE(fs::exists(old_folder));
    // No well data: the package was taken as done, which proves the moved registry was used.
    EXPECT_FALSE(fs::exists(sandbox.data("Северная/12/x.realtim")));

    const auto second = run_program_in(sandbox.root.path(), installed.program(), {}, environment);
    EXPECT_EQ(second.exit_code, 0) << second.errors;
    // The second run has nothing left to move and prints no word of moving.
    EXPECT_FALSE(contains(second.errors, "перенес")) << second.errors;
}

// A file the new folder already holds wins; the earlier one stays where it was, and the run says so.
TEST(UnpackCli, EarlierFileStaysWhenTheNewFolderHoldsOneAlready) {
    CliSandbox sandbox;
    const InstalledCopy installed(sandbox);
    const auto old_folder = installed.home + ".local/share/Talvex2/";
    fs::create_directories(old_folder);
    fs::create_directories(installed.home + ".config/talvex2");
    // The earlier settings point at an input folder that does not exist; a successful unpack shows
    // the new settings were used.
    write_file(old_folder + "talvex2.ini", "[options]\nfrom_path=/nonexistent/\n");
    write_file(installed.home + ".config/talvex2/talvex2.ini", InstalledCopy::settings(sandbox));

    const auto run =
        run_program_in(sandbox.root.path(), installed.program(), {},
                       {"HOME=" + installed.home,
                        "XDG_CONFIG_HOME=", "XDG_STATE_HOME=", "XDG_CACHE_HOME=", "XDG_DATA_HOME="});
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_TRUE(fs::exists(sandbox.data("Северная/12/x.realtim")));
    // The earlier file is left in place, and its path is printed so that the user can deal with
    // it.
    EXPECT_TRUE(fs::exists(old_folder + "talvex2.ini"));
    EXPECT_TRUE(contains(run.errors, old_folder + "talvex2.ini")) << run.errors;
}

} // namespace

namespace {

// A first run is imitated by claiming the work folder, leaving a file in it and holding its lock;
// the second run must exit with 3, name the folder and leave that file, the registry and the data
// folder untouched.
TEST(UnpackCli, SecondRunOnABusyWorkFolderExitsWith3AndTouchesNothing) {
    CliSandbox sandbox;
    ASSERT_TRUE(claim_work_folder(sandbox.work_folder()));
    write_file(sandbox.work_folder() + "/left_by_the_first_run", "data");
    const RunLock first_run(sandbox.work_folder());

    const auto run = sandbox.run(sandbox.options());
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_TRUE(contains(run.errors, sandbox.work_folder())) << run.errors;
    EXPECT_TRUE(run.output.empty());
    EXPECT_TRUE(fs::exists(sandbox.work_folder() + "/left_by_the_first_run"));
    EXPECT_FALSE(fs::exists(sandbox.registry_file()));
    EXPECT_FALSE(fs::exists(sandbox.data("Северная")));
}

} // namespace

namespace {

// "--work /" or any folder holding other files was emptied recursively.
TEST(UnpackCli, WorkFolderIsUsedOnlyWhenMissingEmptyOrTheJobsOwn) {
    // A work folder is taken when missing, empty or holding what a run leaves, marked by
    // .talvex2-work; any other file or folder, hidden ones too, makes the run exit with 2.
    const struct {
        const char* what;
        std::vector<std::string> entries; // made in the work folder before the run; folders end with '/'
        int exit_code;
    } cases[] = {
        {"missing", {}, 0},
        {"empty", {"./"}, 0},
        {"left by an earlier run", {".talvex2-work/", "leftover.realtim", "sub/inpgti.ini"}, 0},
        {"holding a file", {"report.doc"}, 2},
        {"holding a hidden file", {".profile"}, 2},
        {"holding a folder", {"photos/"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CliSandbox sandbox;
        for (const auto& entry : c.entries) {
            // Entries ending in '/' are made as folders; "./" makes an empty work folder, the
            // others are files holding text.
            const auto path = sandbox.work_folder() + "/" + entry;
            if (entry.ends_with('/'))
                fs::create_directories(path);
            else
                write_file(path, "theirs");
        }
        const auto run = sandbox.run(sandbox.options());
        EXPECT_EQ(run.exit_code, c.exit_code) << run.errors;
        // On success the leftovers of an earlier run are cleared and the package is unpacked.
        if (c.exit_code == 0) {
            EXPECT_TRUE(fs::exists(sandbox.data("Северная/12/x.realtim")));
            EXPECT_FALSE(fs::exists(sandbox.work_folder() + "/leftover.realtim"));
            continue;
        }
        EXPECT_TRUE(contains(run.errors, "talvex2-unpack: Папка " + sandbox.work_folder() + " "))
            << run.errors;
        EXPECT_TRUE(run.output.empty());
        // On refusal every entry is still there, and no lock file was made beside the work folder.
        for (const auto& entry : c.entries)
            EXPECT_TRUE(fs::exists(sandbox.work_folder() + "/" + entry)) << entry;
        EXPECT_FALSE(fs::exists(sandbox.work_folder() + ".lock"));
        EXPECT_FALSE(fs::exists(sandbox.registry_file()));
        EXPECT_FALSE(fs::exists(sandbox.data("Северная")));
    }
}

} // namespace
