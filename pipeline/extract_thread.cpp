#include "pipeline/extract_thread.h"

#include "codecs/rzip/decompression.h"
#include "library/durable_file.h"
#include "library/file_copy.h"
#include "library/fileworks.h"
#include "library/io/held_lock.h"
#include "library/paths.h"
#include "pipeline/damaged_original.h"
#include "pipeline/external_archivers.h"
#include "pipeline/held_packages.h"
#include "pipeline/package_damage.h"
#include "pipeline/package_kinds.h"
#include "pipeline/unpack_budget.h"
#include "pipeline/well_description.h"
#include "pipeline/well_lock.h"
#include "pipeline/well_side_files.h"
#include "pipeline/work_folder.h"
#include "pipeline/zreg_package.h"
#include "realtime/file_kinds.h"
#include "realtime/file_storage.h"
#include "realtime/sector_file_append.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

namespace {

constexpr std::int32_t k_read_only_and_archive = lib::fa_read_only | lib::fa_archive;

// Creates the last folder of the path when missing; a failure shows later, when files go there.
void create_folder(const std::string& path) {
    std::error_code ignored;
    std::filesystem::create_directory(path, ignored);
}

// A new folder in the work folder for one package, so that the job merges only what it extracted
// itself: an archiver left over from a killed run can only write into the folder it was given. Ends
// with '/'. Throws std::runtime_error naming the work folder when it cannot be made.
std::string own_extraction_folder(const std::string& work_folder) {
    std::string folder = work_folder + "/package.XXXXXX";
    if (mkdtemp(folder.data()) == nullptr)
        throw std::runtime_error("Невозможно создать папку для распаковки в рабочей папке " + work_folder +
                                 ": " + std::strerror(errno));
    return folder + "/";
}

// The realtime files of a package that are merged into the well's files: the older record files,
// then the sector files.
std::vector<std::string> merge_masks() {
    std::vector<std::string> masks;
    for (const bool sector_file : {false, true}) {
        for (const auto& kind : k_realtime_file_kinds) {
            if (kind.in_packages && kind.sector_file == sector_file)
                masks.push_back("*" + std::string(kind.extension));
        }
    }
    return masks;
}

} // namespace

TExtractThread::TExtractThread(std::string work_folder, ExtractionObserver& progress_window,
                               FilesDataStorage* registry, std::string single_package,
                               const CONFIGURATION& configuration)
    : work_folder(std::move(work_folder)), progress_window(progress_window), registry(registry),
      single_package(std::move(single_package)), configuration(configuration),
      well_files(this->work_folder + ".wells") {}

void TExtractThread::take_packages(std::vector<std::string> packages) {
    listed_packages = std::move(packages);
}

void TExtractThread::stop_when(const std::atomic<bool>* stop) {
    this->stop = stop;
}

void TExtractThread::Execute() {
    try {
        run();
    } catch (const std::exception& error) {
        // A well file that cannot be saved ends the run; the package then counts as not processed,
        // so the next run tries it again.
        fail_package(current_package, error.what());
    }
    well_files.save();
    progress_window.finished(report);
}

void TExtractThread::run() {
    report.push_back("Распаковка данных:");
    const auto& to_path = configuration.to_path;
    if (to_path.empty())
        return;
    const auto data_folder = to_path.substr(0, to_path.size() - 1);
    if (!data_folder.empty() && !lib::is_folder(data_folder))
        create_folder(data_folder);

    if (const auto overlap = work_folder_overlap(work_folder, configuration.from_path, to_path)) {
        report.push_back("Распаковка не выполнена: " + *overlap);
        ++failures;
        return;
    }
    if (!claim_work_folder(work_folder))
        return;
    lib::delete_files_in_folder(work_folder);
    // What a killed run was writing under the run lock that this run holds now.
    lib::remove_stale_temporaries(work_folder + ".wells");

    if (listed_packages) {
        for (const auto& package : *listed_packages)
            finder.find(package, k_read_only_and_archive, false);
    } else if (single_package.empty()) {
        for (const auto& kind : k_package_kinds)
            finder.find(configuration.from_path + std::string(kind.mask), k_read_only_and_archive, true);
    } else {
        finder.find(single_package, k_read_only_and_archive, false);
    }
    take_left_over_packages();
    finder.sort(lib::by_name);

    const auto total = finder.total_size();
    std::int64_t done = 0;
    for (const auto& file : finder.files()) {
        if (stop && *stop) {
            report.push_back("Распаковка остановлена: остальные пакеты будут распакованы в следующий раз");
            break;
        }
        const auto package = file.path + file.name;
        post_log_line("Обрабатывается файл \"" + package + "\"");
        current_package = package;
        lib::clear_folder(work_folder + "/");
        process_package(package);
        lib::clear_folder(work_folder + "/");
        current_package.clear();
        done += lib::file_size(package);
        post_position(done, total);
    }

    if (report.size() == 1)
        report.push_back("НОВЫЕ данные не найдены!");
}

// The packages a list of held packages left by an earlier version names go into this run, also those
// handed over from outside the input folder, each once: a package the run found already (by any name)
// is not added again.
void TExtractThread::take_left_over_packages() {
    const auto left_over = take_left_over_held_packages(work_folder);
    if (!left_over.failure.empty())
        report.push_back(left_over.failure);
    for (const auto& package : left_over.packages) {
        const auto name = std::filesystem::path(package).filename().string();
        const bool found =
            std::any_of(finder.files().begin(), finder.files().end(), [&](const lib::FindedFile& file) {
                std::error_code error;
                return file.name == name &&
                       std::filesystem::equivalent(file.path + file.name, package, error);
            });
        if (!found)
            finder.find(package, k_read_only_and_archive, false);
    }
}

void TExtractThread::post_log_line(const std::string& text) {
    progress_window.status(text);
}

// Progress is by bytes, so that large packages weigh in proportion; with nothing to weigh every step
// is complete.
void TExtractThread::post_position(std::int64_t done, std::uint64_t total) {
    const double percent =
        total == 0 ? 100.0 : static_cast<double>(done) * 100.0 / static_cast<double>(total);
    progress_window.position(static_cast<int>(percent));
}

bool TExtractThread::package_is_new(const std::string& package) {
    // The registry's file keeps the low 32 bits of a size.
    const FileData current{static_cast<std::int32_t>(lib::file_size(package))};
    FileData recorded;
    if (registry->find(package, recorded) && recorded.size == current.size)
        return false;
    registry->set(package, current);
    return true;
}

void TExtractThread::process_package(const std::string& package) {
    if (!package_is_new(package))
        return;
    WellDescription description;
    work_folder_slash.clear();
    try {
        work_folder_slash = own_extraction_folder(work_folder);
        unpack(package);
        description = read_well_description(work_folder_slash + "inpgti.ini");
    } catch (const std::exception& error) {
        fail_package(package, error.what(), is_package_damage(error));
        return;
    }

    PackageRun package_run = enter_well(description);
    // Other runs stay out of the well until this package's files are all in place.
    std::optional<WellLock> well_lock;
    try {
        well_lock.emplace(package_run.well_folder, lock_wait());
    } catch (const std::exception& error) {
        fail_package(package, error.what());
        return;
    }
    remove_stale_temporaries_in_well(package_run.well_folder);
    package_run = merge_package(std::move(package_run));
    if (package_run.merge_failed)
        ++failures;
    // The data that could not be merged is still in the package: unpack it again next run.
    if (package_run.unpack_again) {
        registry->remove(package);
        failed.push_back(
            {package, "не все файлы пакета перенесены в папку скважины " + package_run.well_folder});
    }
}

// The temporary files that a killed run left while it replaced the well's files, copied the
// package's files there, wrote the journal of an append or kept a damaged file's original. Only under
// the well's lock: without it another run may be writing them.
void TExtractThread::remove_stale_temporaries_in_well(const std::string& well_folder) const {
    if (FileStorage::locking_disabled(well_folder + "/"))
        return;
    std::vector<std::string> names;
    lib::list_file_names(well_folder + "/*", names, 0);
    lib::list_file_names(work_folder_slash + "*", names, 0);
    std::set<std::string, std::less<>> targets(names.begin(), names.end());
    for (const auto& name : names)
        targets.insert(std::filesystem::path(append_journal_path(name)).filename().string());
    lib::remove_stale_temporaries_in(well_folder + "/", [&](std::string_view target) {
        if (targets.contains(target))
            return true;
        const auto kept = target.rfind(k_damaged_original_mark);
        return kept != std::string_view::npos && targets.contains(target.substr(0, kept));
    });
}

// The package's area and well folders under the data folder, made when missing.
TExtractThread::PackageRun TExtractThread::enter_well(const WellDescription& description) const {
    const auto area_folder = configuration.to_path + description.area;
    create_folder(area_folder);
    PackageRun package_run{.well = description.well, .well_folder = area_folder + "/" + description.well};
    create_folder(package_run.well_folder);
    return package_run;
}

// The realtime files are merged into the well's files; the others are copied over them.
TExtractThread::PackageRun TExtractThread::merge_package(PackageRun package_run) {
    for (const auto& mask : merge_masks())
        merge_by_mask(mask, package_run);
    // A side file that could not be copied is still in the package: it is unpacked again next run. A
    // late package (realtime files that all end before the well's newest) adds the side files the well
    // lacks and replaces none.
    const auto existing = package_run.reaches_newest || !package_run.has_realtime_files
                              ? lib::ExistingFiles::replace
                              : lib::ExistingFiles::keep;
    for (const auto& side_file : k_well_side_files) {
        if (!side_file.from_packages)
            continue;
        const auto mask = "*" + std::string(side_file.extension);
        for (const auto& reason :
             lib::copy_files_by_mask(work_folder_slash, package_run.well_folder + "/", mask, existing)) {
            report.push_back("Не удалось скопировать файл пакета в папку скважины: " + reason);
            package_run.merge_failed = package_run.unpack_again = true;
        }
    }
    return package_run;
}

void TExtractThread::unpack(const std::string& package) {
    const auto kind = package_kind(package);
    if (!kind)
        return;
    const auto& limits = configuration.limits;
    switch (kind->opener) {
    case PackageOpener::rar:
        report_skipped_entries(RegRARDecompr(package).extract(work_folder_slash, limits));
        break;
    case PackageOpener::seven_zip:
        report_skipped_entries(unpack_7z_reg(package, work_folder_slash, archiver_path(), limits));
        break;
    case PackageOpener::rzip: {
        auto budget = package_budget(package, work_folder_slash, limits);
        rzip::Decompression decompression(package);
        decompression.set_entry_check([&](std::uint64_t unpacked_length) { budget.spend(unpacked_length); });
        try {
            unpack_zreg(decompression, work_folder_slash,
                        [&](std::uint64_t bytes, const std::string& file) { budget.spend(bytes, file); });
            budget.measure();
        } catch (...) {
            report_skipped_entries(decompression.warnings());
            throw;
        }
        report_skipped_entries(decompression.warnings());
        break;
    }
    case PackageOpener::split_files:
        report_skipped_entries(unpack_compr_rt(package, work_folder_slash, archiver_path(), limits));
        break;
    }
}

// Entries whose names would have left the work folder were not unpacked, and names too long for the
// file system were shortened; the report names them.
void TExtractThread::report_skipped_entries(const std::vector<std::string>& warnings) {
    report.insert(report.end(), warnings.begin(), warnings.end());
}

void TExtractThread::fail_package(const std::string& package, const std::string& reason, bool final) {
    ++failures;
    registry->remove(package);
    if (!package.empty())
        failed.push_back({package, reason, final});
    const auto text = package.empty() ? std::string("Распаковка прервана")
                                      : "Произошла ошибка при распаковке файла \"" + package + "\"";
    report.push_back(text + ": " + reason);
    progress_window.error("  ОШИБКА", text, reason);
}
