// talvex2-unpack: runs one extraction job, exactly as the desktop program does, from the command line.

#include "cli/console_observer.h"
#include "cli/unpack_options.h"
#include "cli/watch_mode.h"
#include "pipeline/configuration.h"
#include "pipeline/extract_thread.h"
#include "pipeline/files_data_storage.h"
#include "pipeline/run_lock.h"
#include "pipeline/state_folder.h"
#include "pipeline/work_folder.h"

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace {

constexpr int k_all_done = 0;
constexpr int k_package_failed = 1;
constexpr int k_bad_usage = 2;
constexpr int k_run_busy = 3;

// Paths of the command line are made absolute, so that the registry holds full package paths
// whatever folder the program was started from.
std::string absolute(const std::string& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

std::string absolute_folder(const std::string& path) {
    return with_trailing_slash(absolute(path));
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    UnpackOptions options;
    try {
        options = parse_unpack_options(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "talvex2-unpack: %s\n\n%s", error.what(), k_unpack_usage);
        return k_bad_usage;
    }
    if (options.help) {
        std::fputs(k_unpack_usage, stdout);
        return k_all_done;
    }
    if (options.version) {
        std::puts("talvex2-unpack " TALVEX_VERSION);
        return k_all_done;
    }

    StateFolders folders;
    CONFIGURATION configuration = default_configuration();
    std::string settings_file;
    try {
        folders = state_folders();
        for (const auto& line : move_earlier_state(folders))
            std::fprintf(stderr, "talvex2-unpack: %s\n", line.c_str());
        settings_file = folders.config + "talvex2.ini";
        load_settings(settings_file, configuration);
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "talvex2-unpack: %s\n", error.what());
        return k_bad_usage;
    }
    if (options.from)
        configuration.from_path = absolute_folder(*options.from);
    if (options.to)
        configuration.to_path = absolute_folder(*options.to);
    if (configuration.from_path.empty() && options.package.empty()) {
        std::fprintf(stderr,
                     "talvex2-unpack: папка с пакетами не задана: укажите --from или from_path в %s\n",
                     settings_file.c_str());
        return k_bad_usage;
    }
    const auto registry_file =
        options.registry ? absolute(*options.registry) : folders.state + "TemporaryFileData.bin";
    auto work_folder = options.work ? absolute(*options.work) : folders.cache + "temp.dir.tmp";
    while (work_folder.size() > 1 && work_folder.back() == '/')
        work_folder.pop_back();
    const auto package = options.package.empty() ? std::string() : absolute(options.package);

    // A folder that is not the job's own is refused before anything is made beside it or in it.
    try {
        if (!claim_work_folder(work_folder)) {
            std::fprintf(stderr, "talvex2-unpack: не удалось создать рабочую папку %s\n",
                         work_folder.c_str());
            return k_bad_usage;
        }
    } catch (const WorkFolderRefused& error) {
        std::fprintf(stderr, "talvex2-unpack: %s\n", error.what());
        return k_bad_usage;
    }
    if (options.watch) {
        const std::chrono::duration<double> settle(options.settle_seconds);
        return watch_input_folder({configuration, registry_file, work_folder,
                                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(settle)});
    }
    // The run lock covers loading the registry, the job and saving the registry.
    std::optional<RunLock> run_lock;
    try {
        run_lock.emplace(work_folder);
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "talvex2-unpack: %s\n", error.what());
        return k_run_busy;
    }
    FilesDataStorage registry;
    registry.load(registry_file);
    ConsoleObserver observer(stdout, stderr, isatty(STDERR_FILENO) == 1);
    TExtractThread job(work_folder, observer, &registry, package, configuration);
    job.Execute();
    if (!registry.save(registry_file)) {
        std::fprintf(stderr, "talvex2-unpack: не удалось записать реестр обработанных пакетов %s\n",
                     registry_file.c_str());
        return k_package_failed;
    }
    return job.failed_packages() == 0 ? k_all_done : k_package_failed;
}
