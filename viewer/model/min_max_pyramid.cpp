/*
 * For one parameter of a document, keeps per-block minima and maxima in levels whose block size
 * grows by k_factor, so a plot can draw any range with about two points per pixel column. build
 * fills the bottom level of several pyramids in one pass over the file, and finish_levels folds
 * each level into the next coarser one. extend keeps the unchanged bottom blocks and reads the
 * rest after records were added or changed. decimate returns raw records for small ranges;
 * otherwise it joins the whole blocks of the coarsest fitting level with finer levels at the
 * ragged ends through ColumnAccumulator.
 */
#include "viewer/model/min_max_pyramid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// An empty block holds low above high, which add and emit treat as "no value"; the first finite
// value taken by min or max replaces both.
constexpr float k_none_low = std::numeric_limits<float>::infinity();
constexpr float k_none_high = -std::numeric_limits<float>::infinity();

// The minimum and maximum of the records of one pixel column, gathered as blocks or records come.
class ColumnAccumulator {
public:
    // Each column spans (to - from) / columns of the index: from 0 to 100 over 50 columns gives
    // width 2.
    ColumnAccumulator(double from, double to, std::int32_t columns, PlotPoints& out)
        : from(from), width((to - from) / columns), columns(columns), out(out) {}

    // The check is false for empty blocks and for NaN. When a key falls in a new column, the
    // previous column is written out, so keys must arrive in column order: a column met again
    // later is written a second time.
    void add(double key, float low, float high) {
        if (!(low <= high))
            return; // nothing finite in this stretch
        const auto column = column_of(key);
        if (column != current)
            emit();
        current = column;
        minimum = std::min(minimum, low);
        maximum = std::max(maximum, high);
    }
    // Writes two points at the column's centre, the minimum and the maximum, which draw as one
    // vertical stroke. With width 2 and column 3, both lie at from + 7.
    void emit() {
        if (minimum <= maximum) {
            const double key = from + (current + 0.5) * width;
            out.keys.push_back(key);
            out.values.push_back(minimum);
            out.keys.push_back(key);
            out.values.push_back(maximum);
        }
        minimum = k_none_low;
        maximum = k_none_high;
    }

private:
    // Keys before the range fall in column -1 and keys after it in column columns, so stray keys
    // gather in one column on each side.
    std::int64_t column_of(double key) const {
        const double column = std::floor((key - from) / width);
        return static_cast<std::int64_t>(std::clamp(column, -1.0, static_cast<double>(columns)));
    }

    double from, width;
    std::int32_t columns;
    PlotPoints& out;
    // The lowest value matches no real column, so the first add calls emit, which writes nothing
    // because no value has been taken yet.
    std::int64_t current = std::numeric_limits<std::int64_t>::min();
    float minimum = k_none_low, maximum = k_none_high;
};

} // namespace

// Leaves levels empty; build starts and finishes them.
MinMaxPyramid::MinMaxPyramid(const RealtimeDocument& document, std::int32_t param, Unbuilt)
    : document(document), param(param) {}

MinMaxPyramid::MinMaxPyramid(const RealtimeDocument& document, std::int32_t param)
    : MinMaxPyramid(std::move(*build(document, {param}).front())) {}

// One block per whole k_first_block records, rounded down: the records after the last whole block
// belong to no block and are read one by one by decimate.
void MinMaxPyramid::start_levels() {
    Level level;
    level.block = k_first_block;
    const auto blocks = static_cast<std::size_t>(document.size() / k_first_block);
    level.minimum.assign(blocks, k_none_low);
    level.maximum.assign(blocks, k_none_high);
    levels.push_back(std::move(level));
}

// Adds coarser levels while the top one still has k_factor blocks to fold. Blocks left over from
// the division are missing from the coarser level but stay in the level below.
void MinMaxPyramid::finish_levels() {
    while (levels.back().minimum.size() >= k_factor) {
        const Level& below = levels.back();
        Level level;
        level.block = below.block * k_factor;
        const std::size_t blocks = below.minimum.size() / k_factor;
        level.minimum.assign(blocks, k_none_low);
        level.maximum.assign(blocks, k_none_high);
        for (std::size_t b = 0; b < blocks; ++b) {
            for (std::size_t i = b * k_factor; i < (b + 1) * k_factor; ++i) {
                level.minimum[b] = std::min(level.minimum[b], below.minimum[i]);
                level.maximum[b] = std::max(level.maximum[b], below.maximum[i]);
            }
        }
        levels.push_back(std::move(level));
    }
}

// All the pyramids must belong to the same document, since take_records reads through the first
// one's document for all of them.
std::vector<std::unique_ptr<MinMaxPyramid>> MinMaxPyramid::build(const RealtimeDocument& document,
                                                                 const std::vector<std::int32_t>& params) {
    std::vector<std::unique_ptr<MinMaxPyramid>> pyramids;
    for (const auto param : params) {
        pyramids.push_back(std::unique_ptr<MinMaxPyramid>(new MinMaxPyramid(document, param, Unbuilt{})));
        pyramids.back()->start_levels();
    }
    std::vector<MinMaxPyramid*> taking;
    for (auto& pyramid : pyramids)
        taking.push_back(pyramid.get());
    take_records(taking, 0, document.size());
    for (auto& pyramid : pyramids)
        pyramid->finish_levels();
    return pyramids;
}

// Records outside [from, to) or past the last whole block are skipped, and non-finite values are
// ignored, so a block of only NaN stays empty.
void MinMaxPyramid::take_records(const std::vector<MinMaxPyramid*>& pyramids, std::int32_t from,
                                 std::int32_t to) {
    if (pyramids.empty())
        return;
    const auto& document = pyramids.front()->document;
    const auto whole_blocks =
        static_cast<std::int32_t>(pyramids.front()->levels.front().minimum.size()) * k_first_block;
    // One pass over the file's records a block at a time, whatever order the index puts them in.
    try {
        document.read_blocks(from, to, [&](const FileStorage& records, std::int32_t first) {
            for (std::int32_t r = 0; r < records.record_count(); ++r) {
                // read_blocks hands out the file's records in file order; position_of gives each
                // one's place along the index, which picks its block.
                const auto position = document.position_of(first + r);
                if (first + r < from || first + r >= to || position >= whole_blocks)
                    continue;
                const auto& row = records.record(r)->values;
                const auto block = static_cast<std::size_t>(position / k_first_block);
                for (auto* pyramid : pyramids) {
                    const float value = row[static_cast<std::size_t>(pyramid->param)];
                    Level& level = pyramid->levels.front();
                    if (std::isfinite(value)) {
                        level.minimum[block] = std::min(level.minimum[block], value);
                        level.maximum[block] = std::max(level.maximum[block], value);
                    }
                }
            }
        });
    } catch (const std::exception&) {
        // The file changed under the document, which its follower reads anew: what was not read
        // stays blank meanwhile.
    }
}

// Drops the coarse levels and keeps only the bottom blocks that lie wholly before unchanged. With
// blocks of 4 records, say, and unchanged 10, two blocks are kept and reading restarts at record
// 8. The bottom is then grown to the new size with empty blocks and refilled.
void MinMaxPyramid::extend(const std::vector<MinMaxPyramid*>& pyramids, std::int32_t unchanged) {
    if (pyramids.empty())
        return;
    const auto& document = pyramids.front()->document;
    auto from = document.size();
    for (auto* pyramid : pyramids) {
        pyramid->levels.resize(1);
        auto& bottom = pyramid->levels.front();
        const auto kept =
            std::min(bottom.minimum.size(), static_cast<std::size_t>(unchanged / k_first_block));
        bottom.minimum.resize(kept);
        bottom.maximum.resize(kept);
        from = std::min(from, static_cast<std::int32_t>(kept) * k_first_block);
        const auto blocks = static_cast<std::size_t>(document.size() / k_first_block);
        bottom.minimum.resize(blocks, k_none_low);
        bottom.maximum.resize(blocks, k_none_high);
    }
    take_records(pyramids, from, document.size());
    for (auto* pyramid : pyramids)
        pyramid->finish_levels();
}

PlotPoints MinMaxPyramid::decimate(double from, double to, std::int32_t columns) const {
    PlotPoints points;
    // An empty document, no columns, or an empty, inverted or NaN range gives no points.
    if (document.size() == 0 || columns < 1 || !(to > from))
        return points;
    // One record is added on each side, so the line runs on past the edges of the view.
    const auto first = std::max(0, document.lower_position(from) - 1);
    const auto last = std::min(document.size(), document.upper_position(to) + 1); // one past the end
    const auto count = last - first;

    // At most two records per column: they are returned as they are, without the non-finite
    // values.
    if (count <= 2 * columns) {
        for (auto i = first; i < last; ++i) {
            const float value = document.value(param, i);
            if (std::isfinite(value)) {
                points.keys.push_back(document.key(i));
                points.values.push_back(value);
            }
        }
        return points;
    }

    // The coarsest level that still gives each column at least two blocks.
    auto top = -1;
    // top stays -1 when even the bottom level's blocks are too wide for the range; then every
    // record is read one by one.
    for (std::size_t l = 0; l < levels.size(); ++l) {
        if (static_cast<std::int64_t>(levels[l].block) * 2 * columns <= count)
            top = static_cast<int>(l);
    }
    ColumnAccumulator accumulator(from, to, columns, points);
    // The records from a to b through level l: its whole blocks, and the ragged ends through the
    // finer levels down to single records, so that few records are read one by one (from the file,
    // for a well). A block counts in the column of its first record; a column holds several blocks,
    // so at most a block's width of records sits one column off.
    const auto add = [&](const auto& self, std::int32_t a, std::int32_t b, int l) -> void {
        if (l < 0) {
            for (auto i = a; i < b; ++i) {
                const float value = document.value(param, i);
                accumulator.add(document.key(i), value, value);
            }
            return;
        }
        const Level& level = levels[static_cast<std::size_t>(l)];
        // a is rounded up and b down to whole blocks. For blocks of 16 with a = 5 and b = 70,
        // blocks 1 to 3 cover records 16 to 63, and 5 to 15 and 64 to 69 go to the finer level.
        const auto first_block = (a + level.block - 1) / level.block;
        const auto end_block = b / level.block;
        // No whole block fits in the stretch, so the whole stretch goes down a level.
        if (first_block >= end_block)
            return self(self, a, b, l - 1);
        self(self, a, first_block * level.block, l - 1);
        for (auto block = first_block; block < end_block; ++block)
            accumulator.add(document.key(block * level.block), level.minimum[static_cast<std::size_t>(block)],
                            level.maximum[static_cast<std::size_t>(block)]);
        self(self, end_block * level.block, b, l - 1);
    };
    add(add, first, last, top);
    // Writes out the last column, which no later key triggered.
    accumulator.emit();
    return points;
}
