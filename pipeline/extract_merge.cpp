// Bringing the unpacked realtime files into the well folder: a file the well lacks is copied, a file
// it has takes only the records newer than everything it holds.

#include "pipeline/extract_thread.h"

#include "library/file_copy.h"
#include "library/fileworks.h"
#include "pipeline/damaged_original.h"
#include "pipeline/well_file_merge.h"
#include "realtime/file_kinds.h"
#include "realtime/file_storage.h"

#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

namespace {

constexpr std::uint32_t k_last_time = std::numeric_limits<std::uint32_t>::max();

std::string file_name_of(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

bool is_time_indexed(const std::string& name) {
    const auto kind = realtime_file_kind(name);
    return kind && kind->index == IndexKind::time;
}

} // namespace

std::uint32_t TExtractThread::max_time(const FileStorage& storage) {
    std::uint32_t largest = 0;
    for (int i = 0; i < storage.record_count(); ++i)
        largest = std::max(largest, storage.record(i)->time);
    return largest;
}

void TExtractThread::merge_by_mask(std::string_view mask, PackageRun& package_run) {
    std::vector<std::string> names;
    lib::list_file_names(work_folder_slash + std::string(mask), names, 0);
    for (const auto& name : names)
        merge_file(work_folder_slash + name, package_run);
}

void TExtractThread::merge_file(const std::string& source, PackageRun& package_run) {
    const auto name = file_name_of(source);
    const auto destination = package_run.well_folder + "/" + name;
    const auto failure_line = "В процессе распаковки файла '" + destination + "' произошла ошибка";
    std::error_code ignored;
    if (!std::filesystem::exists(destination, ignored)) {
        std::string reason;
        if (!lib::copy_file(source, destination, &reason)) {
            report.push_back(failure_line + ": " + reason);
            package_run.merge_failed = package_run.unpack_again = true;
            return;
        }
    } else {
        FileStorage storage;
        std::optional<WellFileMerge> well_file;
        try {
            well_file.emplace(destination, well_files);
            if (const auto& journal = well_file->journal_set_aside())
                report.push_back(*journal);
            well_file->read(storage);
        } catch (const std::exception& error) {
            report.push_back(failure_line + ": " + error.what());
            package_run.merge_failed = package_run.unpack_again = true;
            return;
        }
        // The file holds bytes the reader could not take: damage, gaps, a sector cut off at the end.
        const auto read_from_well = storage.last_read();
        const bool damaged = !storage.messages().empty() || read_from_well.bytes_passed_over > 0;
        const auto before = storage.record_count();
        const auto held_up_to = well_file->largest_time(storage);
        // A record exactly one second after the last one held is taken as already held. Nothing can
        // be newer than a file that already reaches the last two seconds of the time scale.
        if (held_up_to >= k_last_time - 1)
            return;
        storage.set_time_range(held_up_to + 2, k_last_time);
        try {
            storage.open(source);
        } catch (const std::exception& error) {
            report.push_back(failure_line + ": " + error.what());
            package_run.merge_failed = true;
            return;
        }
        // Compact records come whatever their time: those the well holds already are dropped here.
        storage.drop_records_outside_time_range(before);
        if (storage.record_count() == before)
            return;
        if (damaged) {
            // The rewrite holds only what could be read: the original is kept first, or nothing is
            // written.
            std::string kept;
            try {
                kept = keep_damaged_original(destination);
            } catch (const std::exception& error) {
                report.push_back(failure_line);
                report.push_back(error.what());
                package_run.merge_failed = package_run.unpack_again = true;
                return;
            }
            damaged_well_files_kept.push_back({destination, kept});
            report.push_back("Файл скважины '" + destination + "' повреждён: из него прочитано записей: " +
                             std::to_string(read_from_well.records) + ", пропущено байт: " +
                             std::to_string(read_from_well.bytes_passed_over) + "; его исходные байты сохранены в '" +
                             kept + "'");
        }
        well_file->save(storage);
    }
    if (is_time_indexed(name))
        report.push_back("    скважина \"" + package_run.well + "\", файл \"" + name + "\"");
}
