// talvex2-unpack: runs one extraction job, exactly as the desktop program does, from the command line.

#include "cli/console_observer.h"
#include "cli/status_command.h"
#include "cli/unpack_options.h"
#include "cli/watch_mode.h"
#include "cli/watch_settings.h"
#include "cli/wells_report.h"
#include "library/command_line.h"
#include "library/program_start.h"
#include "library/time_works.h"
#include "pipeline/configuration.h"
#include "pipeline/extract_thread.h"
#include "pipeline/files_data_storage.h"
#include "pipeline/registry_run.h"
#include "pipeline/run_lock.h"
#include "pipeline/state_folder.h"
#include "pipeline/well_freshness.h"
#include "pipeline/work_folder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

namespace {

constexpr int k_all_done = 0;
constexpr int k_package_failed = 1;
constexpr int k_bad_usage = 2;
constexpr int k_run_busy = 3;
constexpr int k_damaged_well_file = 4; // added to k_package_failed when both happened

// Paths of the command line are made absolute, so that the registry holds full package paths
// whatever folder the program was started from.
std::string absolute(const std::string& path) {
    // lexically_normal drops "." and ".." by text alone, without resolving symbolic links; from
    // /home/u, "../x/./y" becomes "/home/x/y".
    return std::filesystem::absolute(path).lexically_normal().string();
}

std::string absolute_folder(const std::string& path) {
    return lib::with_trailing_slash(absolute(path));
}

// Fractional seconds become the clock's own ticks, cut toward zero: 0.5 gives half a second.
std::chrono::steady_clock::duration seconds(double count) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(count));
}

// The watcher's timing: the options, else talvex2.ini. Throws std::runtime_error naming the file
// when its setting is not valid.
WatchSetup watch_setup(const UnpackOptions& options, const std::string& settings_file) {
    WatchSetup setup;
    setup.settle = seconds(options.settle_seconds);
    // The command-line option comes first, then the settings file's value, then
    // k_default_poll_seconds.
    setup.poll_interval = seconds(
        options.poll_seconds.value_or(poll_interval_setting(settings_file).value_or(k_default_poll_seconds)));
    setup.first_retry = seconds(options.retry_seconds);
    // Only the exact value "1" turns polling of every folder on; an unset variable or any other
    // value leaves it off.
    const char* force_polling = std::getenv("TALVEX2_FORCE_POLLING");
    setup.poll_every_folder = force_polling && std::string_view(force_polling) == "1";
    return setup;
}

// --wells reads and makes nothing but its report: no input folder, no work folder, no lock.
int report_wells(const UnpackOptions& options, const std::string& data_folder, const std::string& work_folder,
                 const std::string& settings_file) {
    try {
        // The wells file is a sibling of the work folder, named after it with ".wells"; a
        // quiet-minutes option takes the place of the settings file's value.
        print_wells({data_folder, work_folder + ".wells",
                     options.quiet_minutes.value_or(quiet_minutes_setting(settings_file)),
                     lib::local_time_seconds(), options.json},
                    stdout);
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "talvex2-unpack: %s\n", error.what());
        return k_bad_usage;
    }
    return k_all_done;
}

} // namespace

int main(int argc, char** argv) {
    lib::open_standard_descriptors();
    lib::use_user_locale();
    // When help or version has been answered, the program ends with k_all_done before any option
    // is parsed.
    if (lib::answer_help_or_version(argc, argv, "talvex2-unpack " TALVEX_VERSION, k_unpack_usage))
        return k_all_done;
    UnpackOptions options;
    try {
        // argv + 1 leaves out the program's own name.
        options = parse_unpack_options(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "talvex2-unpack: %s\n\n%s", error.what(), k_unpack_usage);
        return k_bad_usage;
    }

    StateFolders folders;
    CONFIGURATION configuration = default_configuration();
    std::string settings_file;
    try {
        folders = state_folders();
        // These lines are only reported; the run goes on, and only a thrown runtime_error stops
        // it, with k_bad_usage.
        for (const auto& line : move_earlier_state(folders))
            std::fprintf(stderr, "talvex2-unpack: %s\n", line.c_str());
        settings_file = folders.settings_file();
        load_settings(settings_file, configuration);
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "talvex2-unpack: %s\n", error.what());
        return k_bad_usage;
    }
    // Folders from the command line override the settings file's and are made absolute with a
    // trailing slash.
    if (options.from)
        configuration.from_path = absolute_folder(*options.from);
    if (options.to)
        configuration.to_path = absolute_folder(*options.to);
    const auto registry_file =
        options.registry ? absolute(*options.registry) : folders.state + "TemporaryFileData.bin";
    const auto work_folder =
        lib::without_trailing_slash(options.work ? absolute(*options.work) : folders.cache + "temp.dir.tmp");
    // --status only reads the status file, so it runs before the input folder is checked and takes
    // no lock.
    if (options.status)
        return print_watch_status(work_folder + ".status", options.json);
    // An input folder is required unless a single package is named or only the wells report is
    // asked for.
    if (configuration.from_path.empty() && options.package.empty() && !options.wells) {
        std::fprintf(stderr,
                     "talvex2-unpack: папка с пакетами не задана: укажите --from или from_path в %s\n",
                     settings_file.c_str());
        return k_bad_usage;
    }
    const auto package = options.package.empty() ? std::string() : absolute(options.package);
    if (options.wells)
        return report_wells(options, configuration.to_path, work_folder, settings_file);
    // The registry file is checked before the work folder is claimed, so a refusal leaves nothing
    // created.
    if (const auto refusal = registry_file_refusal(registry_file)) {
        std::fprintf(stderr, "talvex2-unpack: %s\n", refusal->c_str());
        return k_bad_usage;
    }

    // A folder that is not the job's own is refused before anything is made beside it or in it.
    if (const auto overlap =
            work_folder_overlap(work_folder, configuration.from_path, configuration.to_path)) {
        std::fprintf(stderr, "talvex2-unpack: %s\n", overlap->c_str());
        return k_bad_usage;
    }
    try {
        // False means the folder could not be created; WorkFolderRefused means it exists but is
        // not taken. Both end with k_bad_usage.
        if (!claim_work_folder(work_folder)) {
            std::fprintf(stderr, "talvex2-unpack: не удалось создать рабочую папку %s\n",
                         work_folder.c_str());
            return k_bad_usage;
        }
    } catch (const WorkFolderRefused& error) {
        std::fprintf(stderr, "talvex2-unpack: %s\n", error.what());
        return k_bad_usage;
    }
    // The watch mode's return value becomes the exit code, and no RunLock is taken on this path.
    if (options.watch) {
        WatchSetup setup;
        try {
            setup = watch_setup(options, settings_file);
        } catch (const std::runtime_error& error) {
            std::fprintf(stderr, "talvex2-unpack: %s\n", error.what());
            return k_bad_usage;
        }
        setup.configuration = configuration;
        setup.registry_file = registry_file;
        setup.work_folder = work_folder;
        setup.status_file = work_folder + ".status";
        return watch_input_folder(setup);
    }
    // The run lock covers loading the registry, the job and saving the registry.
    std::optional<RunLock> run_lock;
    try {
        // A lock that cannot be taken throws, and that is reported as k_run_busy instead of
        // k_bad_usage.
        run_lock.emplace(work_folder);
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "talvex2-unpack: %s\n", error.what());
        return k_run_busy;
    }
    // The observer is told whether stderr is a terminal.
    ConsoleObserver observer(stdout, stderr, isatty(STDERR_FILENO) == 1);
    bool failed = false, damaged = false;
    // run_with_registry returns an empty string when the registry was saved, else the reason it
    // could not be.
    const auto save_failure = run_with_registry(*run_lock, registry_file, [&](FilesDataStorage& registry) {
        TExtractThread job(work_folder, observer, &registry, package, configuration);
        job.Execute();
        failed = job.failed_packages() > 0;
        damaged = !job.damaged_well_files().empty();
    });
    if (!save_failure.empty()) {
        std::fprintf(stderr, "talvex2-unpack: не удалось записать реестр обработанных пакетов: %s\n",
                     save_failure.c_str());
        // A registry that could not be saved counts as a failed package in the exit code.
        failed = true;
    }
    // A failed package together with a damaged well file gives 1 + 4 = 5; a damaged well file
    // alone gives 4.
    return (failed ? k_package_failed : k_all_done) + (damaged ? k_damaged_well_file : k_all_done);
}
