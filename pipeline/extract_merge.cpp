// Bringing the unpacked realtime files into the well folder: a file the well lacks is copied, a file
// it has takes the records it lacks, each at its place in time.

#include "pipeline/extract_thread.h"

#include "library/file_copy.h"
#include "library/fileworks.h"
#include "pipeline/damaged_original.h"
#include "pipeline/well_file_merge.h"
#include "realtime/file_kinds.h"
#include "realtime/file_storage.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

namespace {

std::string file_name_of(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

bool is_time_indexed(const std::string& name) {
    const auto kind = realtime_file_kind(name);
    return kind && kind->index == IndexKind::time;
}

// Puts back the well's text values, adding the names of merged that they lack (with their values in
// merged), in merged's order; whether there were any.
bool keep_adding_names(FileStorageTextValues& merged, const FileStorageTextValues& well) {
    FileStorageTextValues kept = well;
    for (std::int32_t i = 0; i < merged.count(); ++i) {
        const auto name = merged.name(i);
        if (!name.empty() && kept.value(name).empty())
            kept.set(name, merged.value(name));
    }
    const bool added = kept.count() > well.count();
    merged = std::move(kept);
    return added;
}

// The newest time among the records from first on (a package's records may go back in time).
std::int64_t newest_time_of(const FileStorage& storage, std::int32_t first) {
    std::int64_t newest = -1;
    for (std::int32_t i = first; i < storage.record_count(); ++i)
        newest = std::max<std::int64_t>(newest, storage.record(i)->time);
    return newest;
}

} // namespace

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
    std::int64_t late = 0; // records that went in before the well's newest
    const auto kind = realtime_file_kind(name);
    package_run.has_realtime_files = package_run.has_realtime_files || (kind && kind->sector_file);
    std::error_code ignored;
    if (!std::filesystem::exists(destination, ignored)) {
        package_run.reaches_newest = true;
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
            well_file.emplace(destination, well_files, lock_wait());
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
        const auto first = storage.record_count();
        const auto well_texts = storage.text_values;
        try {
            storage.open(source);
        } catch (const std::exception& error) {
            report.push_back(failure_line + ": " + error.what());
            package_run.merge_failed = true;
            return;
        }
        std::vector<std::int32_t> lacking;
        try {
            lacking = well_file->records_lacking(storage, first);
        } catch (const std::exception& error) {
            report.push_back(failure_line + ": " + error.what());
            package_run.merge_failed = package_run.unpack_again = true;
            return;
        }
        // A file with records after the well's newest sets the text values as it always has; a late
        // one only adds the names the well lacks.
        const bool brings_newer =
            well_file->record_count() == 0 ||
            (!lacking.empty() && storage.record(lacking.back())->time > well_file->largest_time());
        // Its side files replace the well's when it reaches the well's newest record (held within one
        // second), not only when it goes past it: a package that went in whole but whose side files a
        // kill left behind brings them when it is taken again.
        const bool reaches_newest =
            brings_newer || newest_time_of(storage, first) + std::int64_t{1} >= well_file->largest_time();
        package_run.reaches_newest = package_run.reaches_newest || reaches_newest;
        const bool names_added = !brings_newer && keep_adding_names(storage.text_values, well_texts);
        if (lacking.empty() && !names_added)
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
                             std::to_string(read_from_well.records) +
                             ", пропущено байт: " + std::to_string(read_from_well.bytes_passed_over) +
                             "; его исходные байты сохранены в '" + kept + "'");
        }
        well_file->save(storage, lacking);
        late = std::count_if(lacking.begin(), lacking.end(), [&](std::int32_t record) {
            return well_file->record_count() > 0 && storage.record(record)->time < well_file->largest_time();
        });
    }
    if (!is_time_indexed(name))
        return;
    report.push_back("    скважина \"" + package_run.well + "\", файл \"" + name + "\"");
    if (late > 0)
        report.push_back("    из них записей раньше последней записи скважины: " + std::to_string(late));
}
