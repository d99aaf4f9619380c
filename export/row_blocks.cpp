#include "export/row_blocks.h"

#include "export/number_text.h"

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t k_block_bytes = 1 << 20;

struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
};

// One round: as many blocks as there are formatting threads.
using Round = std::vector<Block>;

} // namespace

void put_rows(TextSink& out, std::size_t rows, std::size_t longest_row, const RowFormatter& format) {
    if (rows == 0)
        return;
    const std::size_t block_rows = std::max<std::size_t>(1, k_block_bytes / longest_row);
    const std::size_t threads =
        std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, (rows + block_rows - 1) / block_rows);
    const std::size_t round_rows = block_rows * threads;
    const auto make_round = [&] {
        Round round(threads);
        for (auto& block : round)
            // Not cleared: untouched pages cost nothing. The last number of a block may write past
            // its text (export/number_text.h).
            block.bytes.reset(new char[block_rows * longest_row + k_float_text_room]);
        return round;
    };
    // Formats the round of rows from first on, each block on a thread of its own.
    const auto format_round = [&](Round& round, std::size_t first) {
        std::vector<std::jthread> running;
        for (std::size_t b = 0; b < threads; ++b) {
            const std::size_t from = std::min(rows, first + b * block_rows);
            const std::size_t to = std::min(rows, from + block_rows);
            running.emplace_back([&block = round[b], &format, from, to] {
                block.size =
                    static_cast<std::size_t>(format(block.bytes.get(), from, to) - block.bytes.get());
            });
        }
    };
    Round ready = make_round();
    Round next = make_round();
    format_round(ready, 0);
    for (std::size_t first = round_rows; first < rows + round_rows; first += round_rows) {
        // The next round is formatted while this one is written.
        std::jthread formatting;
        if (first < rows)
            formatting = std::jthread([&, first] { format_round(next, first); });
        for (const auto& block : ready)
            out.put(std::string_view(block.bytes.get(), block.size));
        formatting = {};
        std::swap(ready, next);
    }
}
