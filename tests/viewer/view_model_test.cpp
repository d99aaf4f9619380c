/*
 * Checks the viewer's model classes on files written into temporary folders: SpikedFile builds a
 * time file through FileStorage, and SectorBytes assembles raw sector files, including a depth
 * file, which RealtimeDocument opens. The pyramid's extremes are compared with those taken
 * straight from the values written, so a spike lost to decimation fails the test. TrackLayout and
 * cursor_readout are checked on small documents that each test builds for itself.
 */
#include "tests/realtime/sector_bytes.h"
#include "tests/support/temp_folder.h"
#include "viewer/model/cursor_readout.h"
#include "viewer/model/min_max_pyramid.h"
#include "viewer/model/track_layout.h"

#include "library/time_works.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// A time file of `records` records, one every 5 s from 1000, of one parameter "wave" that is
// flat with two spikes, and a second "ramp".
struct SpikedFile {
    // Record indices of the two spikes, far outside the sine's -1 .. 1; SpikedFile(100) has fewer
    // records than k_up, so it writes neither.
    static constexpr std::int32_t k_up = 31337, k_down = 77001;
    TempFolder folder;
    // Members initialise in declaration order, so folder must stay above path, which is built from
    // it.
    std::string path = folder / "spiked.realtim";
    // Each record's "wave" value in record order, so expected extremes come from the data written,
    // not from the document.
    std::vector<float> values;

    explicit SpikedFile(std::int32_t records) {
        FileStorage storage;
        storage.add_param({{}, "wave", -10.0f, 10.0f});
        // Low equal to high: the case in which TrackLayout takes the scale from the values.
        storage.add_param({{}, "ramp", 0.0f, 0.0f});
        for (std::int32_t r = 0; r < records; ++r) {
            // Record r gets key 1000 + 5 r; the pyramid test turns keys back into indices with
            // (key - 1000) / 5.
            const auto index = storage.add_record({static_cast<std::uint32_t>(1000 + 5 * r), 0, 0, 0, 0, {}});
            auto row = storage.values(index);
            row[0] = r == k_up ? 50.0f : r == k_down ? -30.0f : std::sin(r * 0.001f);
            row[1] = static_cast<float>(r);
            values.push_back(row[0]);
        }
        storage.write_file(path);
    }
};

TEST(MinMaxPyramid, EveryColumnRangeHoldsTheExtremesOfItsRecordsSoNoSpikeIsLost) {
    SpikedFile file(100000);
    RealtimeDocument document(file.path);
    MinMaxPyramid pyramid(document, 0);
    const struct {
        double from, to;
        std::int32_t columns;
    } cases[] = {
        {1000, 1000 + 5 * 99999, 300},                // the whole file: thousands of records a column
        {1000 + 5 * 30000, 1000 + 5 * 33000, 700},    // a stretch around the upward spike
        {1000 + 5 * 76990, 1000 + 5 * 77010, 500},    // so near that every record is a point
        {1000 + 5 * 77000.5, 1000 + 5 * 77001.5, 10}, // between two records: their line still drawn
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        const auto points = pyramid.decimate(c.from, c.to, c.columns);
        ASSERT_FALSE(points.keys.empty());
        EXPECT_LE(points.keys.size(), static_cast<std::size_t>(2 * c.columns + 4));
        EXPECT_TRUE(std::is_sorted(points.keys.begin(), points.keys.end()));
        // The records in view and the one beyond each end.
        const auto first = static_cast<std::size_t>(std::max(0.0, std::ceil((c.from - 1000) / 5) - 1));
        const auto last = static_cast<std::size_t>(std::min(99999.0, std::floor((c.to - 1000) / 5) + 1));
        const auto [low, high] =
            std::minmax_element(file.values.begin() + first, file.values.begin() + last + 1);
        // Exact equality: decimation must pass stored values through, not average them.
        EXPECT_EQ(*std::min_element(points.values.begin(), points.values.end()), *low);
        EXPECT_EQ(*std::max_element(points.values.begin(), points.values.end()), *high);
    }
}

TEST(RealtimeDocument, DepthFileRunsAlongItsDepthWithEachParametersRange) {
    SectorBytes bytes;
    bytes.params({"a", "b"});
    // record() gives depth_z 1; depths set by hand: 30, 10, 20 (a trip back up).
    for (const float depth : {30.0f, 10.0f, 20.0f}) {
        SectorBytes record;
        record.append(std::uint32_t{100});
        record.append(depth);
        record.append(depth - 2);
        record.append(std::uint8_t{3});
        record.append(depth);
        record.append(std::uint8_t{2});
        record.append(depth / 10);
        record.append(-depth);
        bytes.sector(1, record.bytes);
    }
    TempFolder folder;
    RealtimeDocument document(folder.write("w.realdep", bytes.bytes));
    ASSERT_EQ(document.size(), 3);
    // Sorted by depth: position 0 is depth 10, whose "a" is 10 / 10 = 1.
    EXPECT_EQ(document.key(0), 10.0);
    EXPECT_EQ(document.key(2), 30.0);
    EXPECT_EQ(document.value(0, 0), 1.0f);
    // 24 is nearer 20 than 30, 26 nearer 30, and -5, below every depth, goes to position 0.
    EXPECT_EQ(document.nearest_position(24.0), 1);
    EXPECT_EQ(document.nearest_position(26.0), 2);
    EXPECT_EQ(document.nearest_position(-5.0), 0);
    EXPECT_EQ(document.stats()[1].minimum, -30.0f);
    EXPECT_EQ(document.stats()[1].maximum, -10.0f);
    EXPECT_EQ(document.stats()[1].count, 3);
}

TEST(TrackLayout, FirstEightOnTracksOfTheirOwnThenAsTheUserPutsThem) {
    SectorBytes bytes;
    bytes.params({"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "p10"});
    TempFolder folder;
    RealtimeDocument document(folder.write("f.realtim", bytes.bytes));
    TrackLayout layout(document);
    EXPECT_EQ(layout.track_count(), 8);
    EXPECT_EQ(layout.track_of(7), 7);
    EXPECT_EQ(layout.track_of(8), TrackLayout::k_hidden);

    layout.assign(8, 0); // beside p1
    layout.assign(1, 8); // p2 on a new track; its old one goes
    layout.assign(2, TrackLayout::k_hidden);
    // Trace: p9 joins track 0; p2 goes to new track 8 and its emptied track 1 is removed, leaving
    // p2 on 7; hiding p3 removes its track, leaving 7 tracks and p2 on 6.
    EXPECT_EQ(layout.params_of(0), (std::vector<std::int32_t>{0, 8}));
    EXPECT_EQ(layout.track_count(), 7);
    EXPECT_EQ(layout.track_of(1), 6);
    EXPECT_EQ(layout.shown(), (std::vector<std::int32_t>{0, 8, 3, 4, 5, 6, 7, 1}));

    EXPECT_FALSE(layout.set_scale(0, {5.0, 5.0}));
    EXPECT_TRUE(layout.set_scale(0, {-1.0, 2.0}));
    EXPECT_EQ(layout.scale(0).high, 2.0);
}

TEST(TrackLayout, UnsetScaleTakesTheParametersRange) {
    SpikedFile file(100);
    RealtimeDocument document(file.path);
    TrackLayout layout(document);
    EXPECT_EQ(layout.scale(0).low, -10.0);
    EXPECT_EQ(layout.scale(1).low, 0.0); // "ramp" has low = high = 0: its values run 0 .. 99
    EXPECT_EQ(layout.scale(1).high, 99.0);
}

TEST(CursorReadout, TimeDepthsOperationAndShownValuesOfTheRecord) {
    SectorBytes bytes;
    const auto time = lib::to_seconds(2026, 12, 1, 8, 5, 7);
    bytes.params({"a", "b"}).record(time, {1.5f, 2.25f}).record(time + 10, {3.0f, -4.0f});
    TempFolder folder;
    RealtimeDocument document(folder.write("f.realtim", bytes.bytes));
    // time + 9 is nearer the second record than the first; only parameter 1, "b", is asked for.
    const auto lines = cursor_readout(document, document.nearest_position(time + 9), {1});
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].value, "1 декабря 2026г. 8:05:17");
    EXPECT_EQ(lines[1].value, "1"); // depth_z of SectorBytes::record
    EXPECT_EQ(lines[4].value, "3");
    EXPECT_EQ(lines[5].label, "b");
    EXPECT_EQ(lines[5].value, "-4");
    // Position -1, no record, gives no lines.
    EXPECT_TRUE(cursor_readout(document, -1, {0}).empty());
}

} // namespace
