#include "export/export_file.h"

#include "export/csv_writer.h"
#include "export/las_writer.h"
#include "library/fileworks.h"

void export_file(const OpenedFile& opened, const std::string& source, const ExportRequest& request,
                 const std::string& output) {
    const FileStorage& storage = *opened.storage;
    const auto selection = select_for_export(storage, request.keys, request.range);
    TextSink out(output);
    if (request.format == ExportFormat::csv)
        write_csv(storage, selection, out);
    else
        write_las(storage, opened.index, selection, well_location(source, request.data_folder), out);
    out.close();
}

ExportFormat format_of_output(const std::string& output) {
    return lib::lower_extension(output) == ".csv" ? ExportFormat::csv : ExportFormat::las;
}
