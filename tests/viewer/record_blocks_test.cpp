/*
 * Tests that a RealtimeDocument opened from a path alone keeps no record in its storage when the
 * file is laid out as one table of parameters followed by records and texts. It reads values by
 * blocks of k_block_records when asked, and still gives the same keys, records, values,
 * statistics, readouts and min-max pyramids as a document built from the file read whole.
 * write_well writes such a file, and held_whole gives the reference document. Other tests use
 * bytes_read to bound what a single value, a stretch or a pyramid extension reads from the file.
 * They also check that any other layout falls back to a whole read, and that a file cut short
 * under an open document reads as NaN without ending the program.
 */
#include "realtime/compressed/open_realtime_file.h"
#include "realtime/sector_file_append.h"
#include "tests/realtime/sector_bytes.h"
#include "tests/support/temp_folder.h"
#include "viewer/model/cursor_readout.h"
#include "viewer/model/min_max_pyramid.h"
#include "viewer/model/realtime_document.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>

namespace {

// The block size the document reads by; k_sizes and the byte bounds below are set around it.
constexpr std::int32_t k_block = RealtimeDocument::k_block_records;

void add_params(FileStorage& storage) {
    // Only the first parameter gets a range; the other two are declared with both ends 0.
    storage.add_param({{}, "wave", -10.0f, 10.0f});
    storage.add_param({{}, "ramp", 0.0f, 0.0f});
    storage.add_param({{}, "teeth", 0.0f, 0.0f});
}

// Records every 5 s after those held (the time going back once at back_at when back_at >= 0, as a
// merged stretch held twice).
void add_records(FileStorage& storage, std::int32_t count, std::int32_t back_at = -1) {
    // Numbering goes on from the records already held, so a second call adds after them, as the
    // merge test needs.
    const auto held = storage.record_count();
    for (std::int32_t r = held; r < held + count; ++r) {
        // Record r falls at 1000 + 5r, but records before back_at are moved 100 records later.
        // With back_at 8, record 7 is at 1535 and record 8 at 1040, so time goes back once.
        const auto time = 1000 + 5 * (r < back_at ? r + 100 : r);
        const auto at = storage.add_record({static_cast<std::uint32_t>(time), 0.5f * r, 0, 0, 7, {}});
        auto row = storage.values(at);
        // A sine wave, with a spike of 80 at records 3, 1000, 1997 and on, so the extremes come
        // from single records.
        row[0] = r % 997 == 3 ? 80.0f : std::sin(r * 0.01f);
        // The ramp equals the record index, so a test can check value(1, i) == i exactly.
        row[1] = static_cast<float>(r);
        // Teeth from 0 down to -10, repeating every 11 records.
        row[2] = -static_cast<float>(r % 11);
    }
    // The texts change with every call, so comparing texts also checks that those written after
    // the records are read.
    storage.text_values.set("last", std::to_string(held + count));
}

// A well as the writer leaves it: one table of three parameters, the records, the texts.
std::string write_well(const TempFolder& folder, std::int32_t records, std::int32_t back_at = -1) {
    FileStorage storage;
    add_params(storage);
    add_records(storage, records, back_at);
    const auto path = folder / "w.realtim";
    storage.write_file(path);
    return path;
}

// The same file read whole, its records held: what the viewer did for every file before.
RealtimeDocument held_whole(const std::string& path) {
    // Passing the parsed storage makes the document hold every record, which is the reference the
    // on-demand reads are checked against.
    return RealtimeDocument(path, open_realtime_file(path));
}

// Compares bits rather than floats, so NaN matches NaN and -0 does not match 0.
bool same_bits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Sizes about the block boundaries: the last block full, one short, one over.
const std::int32_t k_sizes[] = {1, 17, k_block - 1, k_block, k_block + 1, 3 * k_block + 5};

// Runs every size in k_sizes, each with and without time going back. For size 1, back_at is 0 in
// both passes, so no time goes back.
TEST(RecordsOnDemand, AWellsRecordsStayInTheFileAndReadAsTheWholeRead) {
    for (const auto size : k_sizes) {
        for (const auto back_at : {-1, size / 2}) {
            SCOPED_TRACE(std::to_string(size) + " records, back at " + std::to_string(back_at));
            TempFolder folder;
            const auto path = write_well(folder, size, back_at);
            // Built from the path alone, which is what makes it read on demand.
            const RealtimeDocument on_demand(path);
            const auto whole = held_whole(path);
            ASSERT_TRUE(on_demand.reads_on_demand());
            EXPECT_EQ(on_demand.storage().record_count(), 0); // no record held
            ASSERT_EQ(on_demand.size(), whole.size());
            EXPECT_EQ(on_demand.storage().text_values.text(), whole.storage().text_values.text());
            for (std::int32_t p = 0; p < 3; ++p) {
                // The ranges and counts come from the pass made on opening, since no records are
                // held afterwards.
                EXPECT_EQ(on_demand.stats()[p].minimum, whole.stats()[p].minimum);
                EXPECT_EQ(on_demand.stats()[p].maximum, whole.stats()[p].maximum);
                EXPECT_EQ(on_demand.stats()[p].count, whole.stats()[p].count);
            }
            for (std::int32_t i = 0; i < size; ++i) {
                ASSERT_EQ(on_demand.key(i), whole.key(i)) << i;
                ASSERT_EQ(on_demand.record_at(i), whole.record_at(i)) << i;
                for (std::int32_t p = 0; p < 3; ++p)
                    ASSERT_TRUE(same_bits(on_demand.value(p, i), whole.value(p, i))) << i << " " << p;
            }
            // record() puts the fields and all values of one record together from its block.
            const auto last = on_demand.record(size - 1);
            const auto whole_last = whole.record(size - 1);
            EXPECT_EQ(last.fields.time, whole_last.fields.time);
            EXPECT_EQ(last.fields.depth_z, whole_last.fields.depth_z);
            EXPECT_EQ(last.fields.operation, 7);
            // The readout of parameters 0 and 1 at the last record, compared on its last entry.
            EXPECT_EQ(cursor_readout(on_demand, size - 1, {0, 1}).back().value,
                      cursor_readout(whole, size - 1, {0, 1}).back().value);
        }
    }
}

// Twenty full blocks, so file_size / 20 is roughly one block, with the table and texts shared out
// among them.
TEST(RecordsOnDemand, AValueReadsItsBlockOnceNotTheFile) {
    TempFolder folder;
    const auto path = write_well(folder, 20 * k_block);
    const RealtimeDocument document(path);
    const auto opened = document.bytes_read();
    const auto file_size = static_cast<std::int64_t>(std::filesystem::file_size(path));
    const auto block_bytes = file_size / 20;
    // Opening reads every record once for its index value and the ranges.
    EXPECT_GE(opened, file_size - 4096);
    // The opening pass may read more than the file, but not more than twice its size.
    EXPECT_LE(opened, 2 * file_size);

    // Approximate bytes per record, table and texts included.
    const auto record_bytes = file_size / (20 * k_block);
    // Record 7 * k_block + 5 lies in block 7, and its ramp value is its index.
    EXPECT_EQ(document.value(1, 7 * k_block + 5), static_cast<float>(7 * k_block + 5));
    const auto one_value = document.bytes_read() - opened;
    EXPECT_GT(one_value, 0);
    EXPECT_LE(one_value, block_bytes + 4096); // at most a block, and the table it is read by
    // A stretch as the plot's edges and the readout read it: once from the file, then from what is
    // kept.
    const auto stretch = [&] {
        // 1000 consecutive records from the start of block 7. They span several blocks when
        // k_block is below 1000.
        for (std::int32_t i = 7 * k_block; i < 7 * k_block + 1000; ++i)
            ASSERT_EQ(document.value(1, i), static_cast<float>(i));
    };
    stretch();
    const auto first_pass = document.bytes_read() - opened;
    // The first pass may read the records themselves, up to two partial blocks, and some table
    // reads.
    EXPECT_LE(first_pass, 1000 * record_bytes + 2 * block_bytes + 16 * 4096);
    stretch();
    // The second pass reads nothing more: the blocks read before are kept.
    EXPECT_EQ(document.bytes_read() - opened, first_pass);
}

// Min-max pyramids built through block reads must decimate exactly like those built over the held
// table.
TEST(RecordsOnDemand, PyramidsOverBlocksEqualThoseOverTheHeldTable) {
    for (const auto size : k_sizes) {
        for (const auto back_at : {-1, size / 3}) {
            SCOPED_TRACE(std::to_string(size) + " records, back at " + std::to_string(back_at));
            TempFolder folder;
            const auto path = write_well(folder, size, back_at);
            const RealtimeDocument on_demand(path);
            const auto whole = held_whole(path);
            // Parameters 0 and 2: the wave with spikes and the teeth.
            const auto from_blocks = MinMaxPyramid::build(on_demand, {0, 2});
            const auto from_table = MinMaxPyramid::build(whole, {0, 2});
            const double first = whole.key(0), last = whole.key(size - 1);
            // Views over the whole span at 7 and 300 columns, and over its last two thirds at 40
            // columns.
            const struct {
                double from, to;
                std::int32_t columns;
            } views[] = {{first, last, 7}, {first, last, 300}, {first + (last - first) / 3, last, 40}};
            for (std::size_t p = 0; p < 2; ++p) {
                for (const auto& view : views) {
                    const auto a = from_blocks[p]->decimate(view.from, view.to, view.columns);
                    const auto b = from_table[p]->decimate(view.from, view.to, view.columns);
                    EXPECT_EQ(a.keys, b.keys);
                    EXPECT_EQ(a.values, b.values);
                }
            }
        }
    }
}

// Appends records to a file already open and checks that extending the pyramids reads only the
// added records.
TEST(RecordsOnDemand, AMergesRecordsExtendThePyramidsReadingThemAlone) {
    // The held records end 3 short of a block, exactly at a block, or 5 into the third block. The
    // additions cross no block, stay within one, or cross more than one.
    const struct {
        std::int32_t held, added;
    } cases[] = {{k_block - 3, 1}, {k_block, 20}, {2 * k_block + 5, k_block + 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.held) + " + " + std::to_string(c.added));
        TempFolder folder;
        const auto path = folder / "w.realtim";
        FileStorage well;
        add_params(well);
        add_records(well, c.held);
        well.write_file(path);
        RealtimeDocument document(path);
        // Built before the append, so extend has to pick up the added records.
        auto pyramids = MinMaxPyramid::build(document, {0, 1});
        // Adds the new records after the held ones in the same storage.
        add_records(well, c.added);
        // append_records writes the records from c.held on, after the held ones in the file. The
        // difference from the held records' end is the size of what was added.
        const auto appended = append_records(path, *records_end_after(path, c.held), well, c.held) -
                              *records_end_after(path, c.held);
        // The document takes the new records from the storage, starting at index c.held.
        ASSERT_TRUE(document.append(well, c.held));
        const auto before = document.bytes_read();
        MinMaxPyramid::extend({pyramids[0].get(), pyramids[1].get()});
        // The added records, the few of the last block of 16 before them, and the table they are read by.
        EXPECT_LE(document.bytes_read() - before, appended + 16 * 33 + 4096);

        const auto whole = held_whole(path);
        // Fresh pyramids over the whole file, which the extended ones must match at every column
        // count.
        const auto fresh = MinMaxPyramid::build(whole, {0, 1});
        const double first = whole.key(0), last = whole.key(whole.size() - 1);
        for (std::size_t p = 0; p < 2; ++p) {
            for (const auto columns : {5, 64, 600}) {
                const auto a = pyramids[p]->decimate(first, last, columns);
                const auto b = fresh[p]->decimate(first, last, columns);
                EXPECT_EQ(a.keys, b.keys);
                EXPECT_EQ(a.values, b.values);
            }
        }
    }
}

TEST(RecordsOnDemand, FilesNotLaidOutAsAWellAreReadWhole) {
    // A one-parameter table, copied at the head of each case below.
    SectorBytes table;
    table.params({"a"});
    // Layouts other than one table followed by records: a remark sector among the records, a
    // compact record, a second table, a torn last record, out-of-range values, and a key given
    // twice differing only in case.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"remark between records",
         SectorBytes(table).record(100, {1}).sector(4, std::string(12, '\0')).record(105, {2}).bytes},
        {"compact record", SectorBytes(table).record(100, {1}).compact(105, {2}).bytes},
        {"second table", SectorBytes(table).record(100, {1}).params({"a"}).record(105, {2}).bytes},
        {"a torn last record",
         SectorBytes(table).record(100, {1}).record(105, {2}).record(110, {3}).bytes.substr(0,
                                                                                            9 + 25 + 25 + 7)},
        {"a value out of all measure", SectorBytes(table).record(100, {1}).record(105, {1e30f}).bytes},
        {"the float nearest 1e20, which lies above it",
         SectorBytes(table).record(100, {1}).record(105, {1e20f}).bytes},
        {"a key named twice", SectorBytes().params({"a", "A"}).record(100, {1, 5}).record(105, {2, 6}).bytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder.write("w.realtim", c.bytes);
        const RealtimeDocument document(path);
        const auto whole = held_whole(path);
        // Each of these falls back to holding the records.
        EXPECT_FALSE(document.reads_on_demand());
        ASSERT_EQ(document.size(), whole.size());
        // Each case still has at least one readable record.
        ASSERT_GT(document.size(), 0);
        for (std::int32_t i = 0; i < document.size(); ++i)
            EXPECT_EQ(document.value(0, i), whole.value(0, i));
        // The fallback reports the same warnings as a whole read.
        EXPECT_EQ(document.warnings(), whole.warnings());
    }
}

TEST(RecordsOnDemand, AFileCutShortUnderTheDocumentShowsNothingThereAndDoesNotEndTheProgram) {
    TempFolder folder;
    const auto path = write_well(folder, 3 * k_block);
    const RealtimeDocument document(path);
    // Halves the file after opening, so the document's index still reaches records whose bytes are
    // gone.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    // A record past the cut reads as NaN instead of failing.
    EXPECT_TRUE(std::isnan(document.value(1, 3 * k_block - 1)));
    EXPECT_EQ(document.value(1, 5), 5.0f); // the part still there reads as before
    // record() fills the missing values with NaN as well.
    EXPECT_TRUE(std::isnan(document.record(3 * k_block - 1).values[1]));
    // The pyramid keeps what it could read.
    const auto pyramid = MinMaxPyramid::build(document, {1});
    // From the first record to the first of block 1. Those records lie in the half still there.
    const auto points = pyramid[0]->decimate(document.key(0), document.key(k_block), 10);
    ASSERT_FALSE(points.values.empty());
    // The ramp of record 0 is 0, so the first point is still read correctly.
    EXPECT_EQ(points.values.front(), 0.0f);
}

} // namespace
