/*
 * Loads the split column pieces of a realtime file into a FileStorage in a fixed order. Parameters
 * come first, because their count sets how many value columns follow. Next come the record count
 * and the time column, which create the records. Then one value column per parameter is decoded,
 * followed by the text lines, the three depth fields and the operation field. Each piece is held
 * by a Piece only inside its own block or call, so it stays open just while it is read. Setting
 * sector_format at the end lets save write the storage out.
 */
#include "realtime/compressed/split_files.h"

#include "library/io/input_mapped_file.h"
#include "realtime/compressed/column_decoder.h"
#include "realtime/compressed/record_columns.h"

#include <cmath>
#include <span>
#include <vector>

namespace {

// A column stored as natural logarithms goes back to its values. With the floor flag, values in
// the lowest hundredth of the column's range (the station's stand-in for 0) become 0.
void undo_logarithms(std::span<float> column, bool floor) {
    // The minimum and maximum start from column[0], which needs at least one element.
    if (column.empty()) {
        return;
    }
    float lo = column[0];
    float hi = column[0];
    for (float v : column) {
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    const float range = hi - lo;
    // The cut-off is computed in double. Example: lo = -2, hi = 8 gives range 10 and threshold
    // -1.9, so with floor set -1.95 becomes 0 while -1.9 becomes exp(-1.9).
    const float threshold = static_cast<float>(lo + static_cast<double>(range) * 0.01);
    for (float& v : column) {
        // The negated comparison also sends NaN to 0 when floor is set. Without floor every value
        // is exponentiated, so a stored 0 becomes 1.
        v = floor && !(v >= threshold) ? 0.0f : static_cast<float>(std::exp(static_cast<double>(v)));
    }
}

// One piece, open and locked while it is read.
class Piece {
public:
    // The body must open this->path, because the parameter has already been moved into the member.
    explicit Piece(std::string path) : path(std::move(path)) { file.open(this->path, true); }
    lib::io::InputMappedFile& stream() { return file; }
    // The decoder works on the same mapped file and path that stream() reads its headers from.
    ColumnDecoder columns() { return ColumnDecoder(file, path); }

private:
    std::string path;
    lib::io::InputMappedFile file;
};

// Gives record k element k of the piece's column as the field.
template <PlaneElement T>
void load_field_piece(FileStorage& storage, const std::string& path, T FileStorageItem::*field,
                      std::vector<T>& buffer) {
    // The piece is closed when this call returns. The caller reuses buffer across fields of the
    // same element type.
    Piece piece(path);
    ColumnDecoder columns = piece.columns();
    read_record_field(columns, storage, field, buffer);
}

} // namespace

void load_split_files(FileStorage& storage, const std::string& base, const RecordBytesCheck& check) {
    {
        // The piece holds an int32 count followed by that many parameters. add_param merges equal
        // keys, so param_count can end up below count.
        Piece params(base + ".params");
        std::int32_t count = 0;
        params.stream() >> count;
        for (std::int32_t i = 0; i < count; ++i) {
            storage.add_param(read_compressed_param(params.stream()));
        }
    }
    std::size_t records = 0;
    {
        Piece values(base + ".values");
        std::uint32_t record_count = 0;
        values.stream() >> record_count;
        records = record_count;
        // check gets the bytes a sector file of these records and parameters would take, before
        // any record is made. Whatever it throws ends the load.
        if (check)
            check(record_sector_bytes(records, storage.param_count()));
        // The time piece shows that the records exist before any is made.
        std::vector<std::uint32_t> times;
        // The temporary Piece lives only until the end of this statement, so the time piece is
        // closed right after its column is read.
        Piece(base + ".time").columns().read_plane_column(times, records);
        make_records(storage, times);

        ColumnDecoder columns = values.columns();
        ValueColumns decoded(storage, records);
        for (std::int32_t j = 0; j < storage.param_count(); ++j) {
            std::uint8_t log = 0;
            std::uint8_t floor = 0;
            std::int32_t kind = 0;
            // Each parameter's header (log flag, floor flag, column kind) sits in the values
            // stream just before its column, in parameter order.
            values.stream() >> log >> floor >> kind;
            const std::span<float> column = decoded.next();
            columns.decode_values(kind, column);
            if (log != 0) {
                undo_logarithms(column, floor != 0);
            }
        }
        decoded.flush();
    }
    {
        Piece text(base + ".text");
        std::string lines;
        text.stream() >> lines;
        storage.text_values.set_text(lines);
    }
    // One float buffer of records elements serves all three depth fields.
    std::vector<float> depths(records);
    load_field_piece(storage, base + ".depth_z", &FileStorageItem::depth_z, depths);
    load_field_piece(storage, base + ".depth_cur", &FileStorageItem::depth_cur, depths);
    load_field_piece(storage, base + ".lag_depth", &FileStorageItem::lag_depth, depths);
    std::vector<std::uint8_t> operations(records);
    load_field_piece(storage, base + ".operation", &FileStorageItem::operation, operations);
    storage.sector_format = true;
}
