/*
 * Hands each entry of an rzip package to the work folder. Ordinary entries go to the container's
 * folder writer, while a ".newcompr1" entry is decoded from the single-stream form into a
 * FileStorage and written as a sector file. The sink is built for one call of unpack_zreg and
 * lives only while extract_all_files runs, so it may keep references to the caller's folder string
 * and check.
 */
#include "pipeline/zreg_package.h"

#include "codecs/rzip/folder_writer.h"
#include "library/io/memory_streams.h"
#include "realtime/compressed/single_stream.h"
#include "realtime/file_storage.h"

#include <utility>

namespace {

class WorkFolderEntries final : public rzip::EntrySink {
public:
    WorkFolderEntries(const std::string& work_folder, const rzip::Decompression& package,
                      const WrittenBytesCheck& check)
        : work_folder(work_folder), files(work_folder, package), check(check) {}

    void take(rzip::Entry& entry) override {
        if (entry.kind != rzip::EntryKind::newcompr1) {
            files.take(entry);
            return;
        }
        // Decoded in full before anything is written, so a damaged form leaves no file behind.
        const auto target =
            work_folder + entry.name.substr(0, entry.name.size() - rzip::k_newcompr1_suffix.size());
        lib::io::BinaryMemoryInputStream stream;
        stream.assign(std::move(entry.bytes));
        FileStorage storage;
        // The check is given the record sector bytes before any record is made, so a refusal
        // thrown from it ends the unpacking before the target file exists.
        load_after_decompressing(storage, stream, [&](std::uint64_t bytes) {
            if (check)
                check(bytes, target);
        });
        storage.write_file(target);
    }

private:
    const std::string& work_folder;
    rzip::FolderWriter files;
    const WrittenBytesCheck& check;
};

} // namespace

void unpack_zreg(rzip::Decompression& package, const std::string& work_folder,
                 const WrittenBytesCheck& check) {
    WorkFolderEntries entries(work_folder, package, check);
    package.extract_all_files(entries);
}
