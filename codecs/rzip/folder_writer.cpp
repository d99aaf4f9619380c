/*
 * Writes each entry to folder + name. For an old-format entry it then rewrites that same file with
 * the expanded records, so if the expansion throws, the packed bytes stay on disk. The divisor and
 * package path are copied from the Decompression when the writer is built.
 */
#include "codecs/rzip/folder_writer.h"

#include "codecs/rzip/decompression.h"
#include "codecs/rzip/exception.h"
#include "codecs/rzip/old_format.h"
#include "codecs/rzip/whole_file.h"

#include <sys/stat.h>
#include <utility>

namespace rzip {

FolderWriter::FolderWriter(std::string folder, const Decompression& package)
    : folder(std::move(folder)), divisor(package.scale_divisor()), package(package.path()) {
    ::mkdir(this->folder.c_str(), 0777); // an existing folder is fine; a missing one fails at the first write
}

void FolderWriter::take(Entry& entry) {
    const std::string path = folder + entry.name;
    write_whole_file(path, entry.bytes);
    if (entry.kind == EntryKind::old_format)
        expand_old_format_file(path, entry.bytes);
}

void FolderWriter::expand_old_format_file(const std::string& path, std::span<const char> packed) const {
    // A file too short for the 256-byte header stays packed. A divisor of 0 is refused only when
    // records exist, because a header-only file expands to zero records without any division.
    if (packed.size() < k_old_format_header_size)
        return;
    if (divisor == 0 && packed_record_count(packed.size()) > 0)
        throw Exception("expand_old_format_file: scale_divisor is 0 in '" + package + "', can't expand '" +
                        path + "'");
    write_whole_file(path, expand_old_format(packed, divisor));
}

} // namespace rzip
