#pragma once

// Test-only compressed realtime files that claim far more than their bytes hold, as a hostile or
// broken station might send them: `records` records whose time, depths and operation are 0, and
// `params` parameters whose every value column is a wavelet column without coefficients (40 bytes
// whatever the record count). They decode to records * (21 + 4 * params) bytes of record sectors
// from about 17 * records bytes, which zlib and 7-Zip shrink to next to nothing.

#include "tests/support/split_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// The single-stream form ("CREGFILE").
std::string hollow_single_stream(std::int32_t records, std::int32_t params);

// The eight split column files, in the order of split_pieces.
std::vector<SplitPiece> hollow_split_pieces(std::int32_t records, std::int32_t params);

} // namespace test_support
