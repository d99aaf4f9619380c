/*
 * Runs one export: it refuses an output that is one of the sources, builds the selection, writes
 * CSV or LAS into a TextSink and closes it. The first export_file passes the whole storage as the
 * only block to the second, so both paths write through the same code.
 */
#include "export/export_file.h"

#include "export/csv_writer.h"
#include "export/las_writer.h"
#include "library/fileworks.h"

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Device and inode identify a file whatever path or link names it.
bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Throws when the output is one of the files the export reads (by any name or link): writing it
// would destroy the input.
void refuse_output_over_input(const OpenedFile& opened, const std::string& output) {
    struct stat written {};
    // An output that does not exist yet cannot be an input, so a failed stat lets the export go
    // on; for "-" the check looks at whatever standard output is bound to.
    if (output == "-" ? fstat(STDOUT_FILENO, &written) != 0 : stat(output.c_str(), &written) != 0)
        return;
    for (const auto& source : opened.sources) {
        struct stat read {};
        // A source that cannot be stat'ed is not compared.
        if (stat(source.c_str(), &read) == 0 && same_file(read, written))
            throw std::runtime_error((output == "-" ? "стандартный вывод" : output) +
                                     ": это выгружаемый файл " + source + "; выгрузка не сделана");
    }
}

} // namespace

void export_file(const OpenedFile& opened, const std::string& source, const ExportRequest& request,
                 const std::string& output) {
    export_file(
        opened, [&](const auto& take) { take(*opened.storage); }, source, request, output);
}

void export_file(const OpenedFile& opened, const RecordBlocks& blocks, const std::string& source,
                 const ExportRequest& request, const std::string& output) {
    // Runs first, before any key is looked up or the output is opened.
    refuse_output_over_input(opened, output);
    const FileStorage& storage = *opened.storage;
    const auto selection = select_for_export(storage, request.keys, request.range);
    TextSink out(output);
    if (request.format == ExportFormat::csv)
        write_csv(storage, blocks, selection, out);
    else
        write_las(storage, blocks, opened.index, selection, well_location(source, request.data_folder), out);
    out.close();
}

ExportFormat format_of_output(const std::string& output) {
    // Any name whose extension from lib::lower_extension is not ".csv" gives LAS.
    return lib::lower_extension(output) == ".csv" ? ExportFormat::csv : ExportFormat::las;
}
