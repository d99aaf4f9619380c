/*
 * Decodes the single-stream form in a fixed order. It reads the header and version, the parameter
 * descriptors, the text values and the record count. It then reads plane columns of times, three
 * depth fields and operations, and last one value column per parameter, each preceded by its codec
 * kind. The same routine serves an in-memory stream and a mapped file; the path is used only to
 * name the source in messages.
 */
#include "realtime/compressed/single_stream.h"

#include "library/io/input_mapped_file.h"
#include "realtime/compressed/column_decoder.h"
#include "realtime/compressed/record_columns.h"

#include <algorithm>
#include <vector>

namespace {

// Reads the single-stream form into the storage; source names the file for messages.
void load_single_stream(FileStorage& storage, lib::io::BinaryInputStream& in, const std::string& source,
                        const RecordBytesCheck& check) {
    // Clearing first makes add_param replace the earlier parameters instead of appending to them.
    storage.clear();
    std::string magic;
    std::int32_t version = 0;
    in >> magic >> version;
    if (magic != "CREGFILE") {
        throw FileStorageException("FileStorage::load_after_decompressing: Некорркетный заголовок файла");
    }
    if (version != 1) {
        throw FileStorageException("FileStorage::load_after_decompressing: Некорркетная версия файла");
    }

    std::int32_t param_count = 0;
    in >> param_count;
    for (std::int32_t i = 0; i < param_count; ++i) {
        storage.add_param(read_compressed_param(in));
    }
    std::string text;
    in >> text;
    storage.text_values.set_text(text);

    std::int32_t record_count = 0;
    in >> record_count;
    // A negative record count is read as no records.
    const std::size_t records = static_cast<std::size_t>(std::max(record_count, 0));
    // The claimed size is checked before any column is decoded or any record is made.
    if (check)
        check(record_sector_bytes(records, storage.param_count()));
    ColumnDecoder columns(in, source);
    // The time column shows that the records exist before any is made.
    std::vector<std::uint32_t> times;
    columns.read_plane_column(times, records);
    make_records(storage, times);

    // One float buffer serves all three depth columns, each copied into its field before the next
    // one is read.
    std::vector<float> depths(records);
    read_record_field(columns, storage, &FileStorageItem::depth_z, depths);
    read_record_field(columns, storage, &FileStorageItem::depth_cur, depths);
    read_record_field(columns, storage, &FileStorageItem::lag_depth, depths);
    std::vector<std::uint8_t> operations(records);
    read_record_field(columns, storage, &FileStorageItem::operation, operations);

    ValueColumns values(storage, records);
    for (std::int32_t j = 0; j < storage.param_count(); ++j) {
        std::int32_t kind = 0;
        in >> kind;
        columns.decode_values(kind, values.next());
    }
    // The last group holds fewer than 16 columns and is written only here; without this call those
    // parameters would keep their values of 0.0.
    values.flush();
    storage.sector_format = true;
}

} // namespace

void load_after_decompressing(FileStorage& storage, lib::io::BinaryInputStream& in,
                              const RecordBytesCheck& check) {
    load_single_stream(storage, in, {}, check);
}

void load_compressed_file(FileStorage& storage, const std::string& path, const RecordBytesCheck& check) {
    lib::io::InputMappedFile file;
    file.open(path, false);
    load_single_stream(storage, file, path, check);
}
