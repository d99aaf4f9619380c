#include "pipeline/external_archivers.h"

#include "library/fileworks.h"
#include "library/io/os_file.h"
#include "library/paths.h"
#include "library/process.h"
#include "pipeline/old_record_files.h"
#include "pipeline/package_damage.h"
#include "pipeline/state_folder.h"
#include "pipeline/unpack_budget.h"
#include "realtime/compressed/single_stream.h"
#include "realtime/compressed/split_files.h"
#include "realtime/file_kinds.h"
#include "realtime/file_storage.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <stdexcept>

namespace {

constexpr const char* k_archiver_missing = "Файл 7za.exe не найден";
constexpr std::int32_t k_plain_files = lib::fa_read_only | lib::fa_archive;
constexpr std::size_t k_error_text_size = 2048;
// 7za's exit code when the limit on the unpacked bytes or the free-space margin stopped it.
constexpr int k_archiver_over_limit = 8;

// What 7za wrote on its standard error, on one line.
std::string one_line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Runs `7za e "<package>" "-o<work folder>" -r` in the archiver's own folder within the limits and
// waits for it. Throws std::runtime_error naming the package when it cannot be run, cannot be awaited,
// runs past its time, or ends with an error (7za's own error text is in the message); also when it
// yields more than the budget allows or nothing at all (every package holds at least its well
// description): such a package fails and is tried again next run. Gives what the archiver said of
// an archive it extracted (members it skipped or renamed), one line each.
std::vector<std::string> extract_or_throw(const std::string& archiver, const std::string& package,
                                          const std::string& work_folder, const PackageLimits& limits,
                                          UnpackBudget& budget) {
    lib::ProgramLimits bounds;
    bounds.time_limit = limits.archiver_timeout();
    bounds.error_text_size = k_error_text_size;
    bounds.environment = {"TALVEX2_UNPACK_LIMIT=" + std::to_string(budget.limit()),
                          "TALVEX2_FREE_SPACE_MARGIN=" + std::to_string(budget.free_space_margin())};
    const auto run = lib::run_program_limited(
        archiver, {"e", package, "-o" + lib::exclude_trailing_backslash(work_folder), "-r"}, "", bounds);
    const std::string archive = "Архив \"" + package + "\" ";
    if (!run.started)
        throw std::runtime_error(k_archiver_missing);
    if (!run.ended)
        throw std::runtime_error(archive + "не распакован: не удалось дождаться завершения 7za");
    if (run.timed_out)
        throw std::runtime_error(archive + "не распакован: 7za не завершился за " +
                                 std::to_string(limits.archiver_timeout_s) +
                                 " с и остановлен (настройка archiver_timeout_s в talvex2.ini)");
    const auto errors = run.error_text.empty() ? std::string() : ": " + one_line(run.error_text);
    if (run.exit_code == k_archiver_over_limit)
        throw std::runtime_error(archive + "не распакован: распакованные данные больше предела в " +
                                 std::to_string(budget.limit()) + " байт или не оставляют " +
                                 std::to_string(budget.free_space_margin()) +
                                 " байт свободного места на диске" + errors);
    if (run.exit_code != 0)
        throw PackageDamaged(archive + "повреждён: 7za завершился с кодом " + std::to_string(run.exit_code) +
                             errors);
    budget.measure(); // also for an archiver that does not know the limits
    std::error_code error;
    if (std::filesystem::is_empty(work_folder, error) || error)
        throw PackageDamaged(archive + "повреждён: из него ничего не извлечено");
    std::vector<std::string> said;
    for (std::size_t start = 0; start < run.error_text.size();) {
        const auto end = std::min(run.error_text.find('\n', start), run.error_text.size());
        if (end > start)
            said.push_back(run.error_text.substr(start, end - start));
        start = end + 1;
    }
    return said;
}

} // namespace

std::string archiver_path() {
    return helper_program("7za");
}

std::vector<std::string> unpack_7z_reg(const std::string& package, const std::string& work_folder,
                                       const std::string& archiver, const PackageLimits& limits) {
    auto budget = package_budget(package, work_folder, limits);
    auto said = extract_or_throw(archiver, package, work_folder, limits, budget);
    lib::FileFinder finder;
    finder.find(work_folder + "*" + std::string(k_compr1_suffix), k_plain_files, false);
    for (const auto& file : finder.files()) {
        FileStorage storage;
        storage.clear();
        const auto written = file.path + lib::name_without_extension(file);
        load_compressed_file(storage, file.path + file.name,
                             [&](std::uint64_t bytes) { budget.spend(bytes, written); });
        storage.write_file(written);
        budget.measure();
    }
    return said;
}

std::vector<std::string> unpack_compr_rt(const std::string& package, const std::string& work_folder,
                                         const std::string& archiver, const PackageLimits& limits) {
    auto budget = package_budget(package, work_folder, limits);
    auto said = extract_or_throw(archiver, package, work_folder, limits, budget);
    lib::FileFinder finder;
    for (const auto& kind : k_realtime_file_kinds) {
        if (kind.sector_file && kind.in_packages)
            finder.find(work_folder + "*" + std::string(kind.extension) + ".*", k_plain_files, false);
    }
    std::set<std::string> realtime_files; // byte-wise order
    for (const auto& piece : finder.files())
        realtime_files.insert(lib::name_without_extension(piece));
    for (const auto& name : realtime_files) {
        FileStorage storage;
        storage.clear();
        load_split_files(storage, work_folder + name,
                         [&](std::uint64_t bytes) { budget.spend(bytes, work_folder + name); });
        storage.write_file(work_folder + name);
        budget.measure();
    }
    for (const auto& piece : finder.files())
        std::remove((piece.path + piece.name).c_str());
    return said;
}

RegRARDecompr::RegRARDecompr(const std::string& package, const std::string& archiver)
    : package(package), archiver(archiver) {}

std::vector<std::string> RegRARDecompr::extract(const std::string& work_folder, const PackageLimits& limits) {
    auto budget = package_budget(package, work_folder, limits);
    auto said = extract_or_throw(archiver, package, work_folder, limits, budget);
    for (const auto& kind : k_realtime_file_kinds) {
        if (kind.sector_file)
            continue;
        std::vector<std::string> names;
        lib::list_file_names(work_folder + "*" + std::string(kind.extension), names, 0);
        for (const auto& name : names) {
            const auto before = regular_file_size(work_folder + name);
            convert_old_file(work_folder + name);
            const auto after = regular_file_size(work_folder + name);
            budget.spend(after > before ? after - before : 0);
        }
    }
    return said;
}

void RegRARDecompr::convert_old_file(const std::string& path) {
    const auto size = lib::file_size(path);
    if (size <= 0)
        return;
    // Read and written whole, whatever its size: a file of more than 4 GiB is not cut short.
    std::string contents(static_cast<std::size_t>(size), '\0');
    lib::io::OSFile file;
    file.open(path, lib::io::OpenMode::read, false);
    if (file.read_at(contents.data(), contents.size(), 0) != contents.size())
        throw std::runtime_error("Файл \"" + path + "\" стал короче во время чтения");
    file.close();
    const auto records = plain_old_records(contents);
    if (!records)
        return;
    file.open(path, lib::io::OpenMode::create, false);
    file.write(records->data(), records->size());
    file.close();
}
