#pragma once

// Decimation of one parameter's curve to the pixel columns of a plot: for each column the smallest
// and the largest value of the records that fall in it, so that no spike is lost however far the
// view is zoomed out. Blocks of 16, 64, 256 ... records along the index keep their minimum and
// maximum, so a view of any width reads a few blocks per column instead of every record.

#include "viewer/model/realtime_document.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

struct PlotPoints {
    std::vector<double> keys;
    std::vector<double> values;
};

class MinMaxPyramid {
public:
    MinMaxPyramid(const RealtimeDocument& document, std::int32_t param);
    // The pyramids of several parameters in one pass over the records, which lie row by row: far
    // fewer memory reads than one pass per parameter.
    static std::vector<std::unique_ptr<MinMaxPyramid>> build(const RealtimeDocument& document,
                                                             const std::vector<std::int32_t>& params);

    // Takes into pyramids of one document the records it added after their last whole block of 16
    // (a merge's), in one pass that reads only those: a minimum or maximum taken twice stays what it
    // was. The records from unchanged on were replaced (records put in among them moved them on) and
    // are taken anew. The document's records still run along the index.
    static void extend(const std::vector<MinMaxPyramid*>& pyramids,
                       std::int32_t unchanged = std::numeric_limits<std::int32_t>::max());

    // The curve between the index values from and to, for a plot columns pixels wide: every record
    // when there are few, else two points (minimum, maximum) per column that holds records. One
    // record beyond each end is taken so the curve runs to the edges. Non-finite values are left out.
    PlotPoints decimate(double from, double to, std::int32_t columns) const;

private:
    struct Unbuilt {};
    MinMaxPyramid(const RealtimeDocument& document, std::int32_t param, Unbuilt);
    // Level 0 sized and empty; the levels above made from it.
    void start_levels();
    void finish_levels();
    // Puts the records from up to to (positions and records alike when to is past the ordered
    // ones' end) into level 0 of each pyramid, all of one document.
    static void take_records(const std::vector<MinMaxPyramid*>& pyramids, std::int32_t from, std::int32_t to);

    static constexpr std::int32_t k_first_block = 16;
    static constexpr std::int32_t k_factor = 4;

    struct Level {
        std::int32_t block = 0; // records per block
        std::vector<float> minimum, maximum;
    };

    const RealtimeDocument& document;
    std::int32_t param;
    std::vector<Level> levels; // growing block sizes
};
