#include "export/number_text.h"
#include "export/row_blocks.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

// Rows said to be up to 256 KB long come four to a block: many blocks and rounds on every thread.
TEST(RowBlocks, RowsOfManyBlocksAndRoundsComeOutInTheirOrder) {
    for (const std::size_t rows : {0u, 1u, 4u, 5u, 8u, 9u, 103u}) {
        SCOPED_TRACE(rows);
        TempFolder folder;
        TextSink out(folder / "rows.txt");
        put_rows(out, rows, 256 << 10, [](char* at, std::size_t first, std::size_t last) {
            for (std::size_t r = first; r < last; ++r) {
                at = put_uint_text(at, r);
                *at++ = '\n';
            }
            return at;
        });
        out.close();
        std::string expected;
        for (std::size_t r = 0; r < rows; ++r)
            expected += std::to_string(r) + "\n";
        EXPECT_EQ(read_file(folder / "rows.txt"), expected);
    }
}

} // namespace
