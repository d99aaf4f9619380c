/*
 * Builds the hollow streams declared in the header: a single-stream ("CREGFILE") byte string and
 * the eight split pieces. Both carry zero-filled time, depth and operation columns and one
 * coefficient-free wavelet column per parameter. numbered_params names the parameters "p0", "p1"
 * and so on, write_hollow_wavelet writes each parameter's wavelet body, and zero_column writes a
 * plane column of default-constructed (zero) values through write_plane_column.
 */
#include "tests/support/hollow_streams.h"

#include "tests/support/column_writer.h"
#include "tests/support/compressed_params.h"

namespace test_support {

namespace {

std::vector<ColumnParam> numbered_params(std::int32_t count) {
    std::vector<ColumnParam> params(static_cast<std::size_t>(count));
    for (std::size_t j = 0; j < params.size(); ++j)
        params[j].key = "p" + std::to_string(j);
    return params;
}

// A wavelet column of the smallest coefficient count that covers the records, and two bands without
// codes: every coefficient, and so every value, is 0.
void write_hollow_wavelet(std::string& out, std::int32_t records) {
    // The count doubles from 64 until it is at least records. For example, 1000 records go 64,
    // 128, 256, 512, 1024.
    std::uint32_t coefficients = 64;
    while (coefficients < static_cast<std::uint32_t>(records))
        coefficients *= 2;
    write_scalar(out, coefficients);
    // A 4-byte count plus two bands of 16 bytes each makes 36 bytes. With the 4-byte encoding tag
    // written before it, each parameter costs 40 bytes whatever the record count.
    for (int band = 0; band < 2; ++band) {
        write_scalar(out, 0.0f);
        write_scalar(out, 0.0f);
        write_scalar(out, std::uint32_t{1});
        write_scalar(out, std::int32_t{0});
    }
}

template <class T> std::string zero_column(std::int32_t records) {
    std::string out;
    write_plane_column(out, std::vector<T>(static_cast<std::size_t>(records)));
    return out;
}

} // namespace

std::string hollow_single_stream(std::int32_t records, std::int32_t params) {
    std::string out;
    write_text(out, "CREGFILE");
    write_scalar(out, std::int32_t{1});
    write_params(out, numbered_params(params));
    write_text(out, "");
    write_scalar(out, records);
    out += zero_column<std::uint32_t>(records);
    // The three float columns stand in the same place as the .depth_z, .depth_cur and .lag_depth
    // pieces of the split form; the uint8 column is the operation.
    for (int depth = 0; depth < 3; ++depth)
        out += zero_column<float>(records);
    out += zero_column<std::uint8_t>(records);
    for (std::int32_t j = 0; j < params; ++j) {
        write_scalar(out, static_cast<std::int32_t>(k_wavelet_encoding));
        write_hollow_wavelet(out, records);
    }
    return out;
}

std::vector<SplitPiece> hollow_split_pieces(std::int32_t records, std::int32_t params) {
    std::string params_piece;
    write_params(params_piece, numbered_params(params));
    std::string values;
    // In the split form the record count is a uint32 at the head of .values, and each parameter's
    // encoding tag follows two zero bytes.
    write_scalar(values, static_cast<std::uint32_t>(records));
    for (std::int32_t j = 0; j < params; ++j) {
        write_scalar(values, std::uint8_t{0});
        write_scalar(values, std::uint8_t{0});
        write_scalar(values, static_cast<std::int32_t>(k_wavelet_encoding));
        write_hollow_wavelet(values, records);
    }
    std::string text;
    write_text(text, "");
    // The order and suffixes match split_pieces, so both writers produce interchangeable piece
    // lists.
    return {
        {".params", params_piece},
        {".values", values},
        {".text", text},
        {".time", zero_column<std::uint32_t>(records)},
        {".depth_z", zero_column<float>(records)},
        {".depth_cur", zero_column<float>(records)},
        {".lag_depth", zero_column<float>(records)},
        {".operation", zero_column<std::uint8_t>(records)},
    };
}

} // namespace test_support
