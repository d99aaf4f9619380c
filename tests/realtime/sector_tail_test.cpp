#include "realtime/file_storage.h"
#include "realtime/sector_tail.h"
#include "tests/realtime/sector_bytes.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A record as a whole read and a newest-first read must both give it, values by parameter key (the
// two storages may order their parameters differently).
struct RecordImage {
    std::uint32_t time;
    float depth_z, depth_cur, lag_depth;
    std::uint8_t operation;
    std::map<std::string, float> values;
    bool operator==(const RecordImage&) const = default;
};

std::vector<RecordImage> records_of(const FileStorage& storage, std::int32_t first = 0) {
    std::vector<RecordImage> images;
    for (std::int32_t i = first; i < storage.record_count(); ++i) {
        const auto& record = *storage.record(i);
        RecordImage image{record.time,      record.depth_z,   record.depth_cur,
                          record.lag_depth, record.operation, {}};
        for (std::int32_t p = 0; p < storage.param_count(); ++p)
            image.values[storage.param(p).key] = record.values[static_cast<std::size_t>(p)];
        images.push_back(std::move(image));
    }
    return images;
}

// Records 1000, 1010, ... with two columns.
SectorBytes& add_records(SectorBytes& file, std::uint32_t first_time, int count, int columns = 2) {
    for (int i = 0; i < count; ++i) {
        std::vector<float> values;
        for (int c = 0; c < columns; ++c)
            values.push_back(static_cast<float>(first_time + i) + 0.25f * static_cast<float>(c));
        file.record(first_time + 10 * static_cast<std::uint32_t>(i), values);
    }
    return file;
}

struct TailCase {
    const char* name;
    SectorBytes file;
    std::uint32_t newest; // the largest record time of the file
};

std::vector<TailCase> tail_cases() {
    std::vector<TailCase> cases;
    {
        SectorBytes file;
        file.params({"a", "b"});
        add_records(file, 1000, 200).text("well=1\r\nfield=\"x\"\r\n");
        cases.push_back({"one_table_texts_at_end", file, 1000 + 10 * 199});
    }
    {
        // A station added a parameter: a second, wider table near the end, in another order.
        SectorBytes file;
        file.params({"a", "b"});
        add_records(file, 1000, 150);
        file.params({"c", "b", "a"});
        add_records(file, 3000, 20, 3).text("well=2\r\n");
        cases.push_back({"second_table_near_end", file, 3000 + 10 * 19});
    }
    {
        SectorBytes file;
        file.params({"a", "b"});
        add_records(file, 1000, 150);
        file.remark(2400, 12.5f, "долив").compact(2500, {7.0f, 8.0f}).compact(2510, {9.0f, 10.0f});
        add_records(file, 2600, 5).remark(2700, 13.0f, "подъём").compact(2800, {1.0f, 2.0f});
        file.text("a=1\r\n").text("b=2\r\n"); // two text sectors at the end
        cases.push_back({"remarks_compact_records_two_texts", file, 2800});
    }
    {
        // A sector no reader knows, a few records before the end: both reads go on after it.
        SectorBytes file;
        file.params({"a", "b"});
        add_records(file, 1000, 150);
        file.sector(9, std::string(17, '\x09'));
        add_records(file, 4000, 12).text("well=3\r\n");
        cases.push_back({"damage_near_end", file, 4000 + 10 * 11});
    }
    {
        // A record of another width is a gap to a whole read: not a record, not the newest.
        SectorBytes file;
        file.params({"a", "b"});
        add_records(file, 1000, 150);
        file.record(9999, {1.0f, 2.0f, 3.0f}).text("well=4\r\n");
        cases.push_back({"gap_record_last", file, 1000 + 10 * 149});
    }
    return cases;
}

constexpr std::int64_t k_tail = 1000; // bytes: a few dozen records of these files

TEST(SectorTail, NewestRecordsAreTheLastOfAWholeRead) {
    TempFolder folder;
    for (const auto& [name, file, newest] : tail_cases()) {
        SCOPED_TRACE(name);
        const auto path = folder.write(std::string(name) + ".realtim", file.bytes);
        FileStorage whole;
        whole.open(path);
        FileStorage tail;
        const auto boundary = read_newest_sectors(tail, path, k_tail);
        ASSERT_TRUE(boundary.has_value());
        EXPECT_GE(*boundary, static_cast<std::int64_t>(file.bytes.size()) - k_tail);
        ASSERT_GT(tail.record_count(), 10);
        ASSERT_LT(tail.record_count(), whole.record_count());
        EXPECT_EQ(records_of(tail), records_of(whole, whole.record_count() - tail.record_count()));
        EXPECT_EQ(tail.text_values.text(), whole.text_values.text());
        EXPECT_EQ(tail.remarks().size() <= whole.remarks().size(), true);
        EXPECT_TRUE(std::equal(tail.remarks().rbegin(), tail.remarks().rend(), whole.remarks().rbegin()));
        EXPECT_EQ(newest_record_time(path, k_tail, k_tail), newest);
    }
}

TEST(SectorTail, SmallFileIsReadWhole) {
    TempFolder folder;
    SectorBytes file;
    file.params({"a"}).record(5, {1.0f}).record(6, {2.0f}).text("well=1\r\n");
    const auto path = folder.write("small.realtim", file.bytes);
    FileStorage whole, tail;
    whole.open(path);
    EXPECT_EQ(read_newest_sectors(tail, path, 1 << 20), 0);
    EXPECT_EQ(records_of(tail), records_of(whole));
    EXPECT_EQ(newest_record_time(path, 1 << 20, 1 << 20), 6u);
}

// The newest records read into a storage must decode as a whole read decodes them: without a run of
// sectors up to exactly the end near it, there are none. The newest time alone has no record where
// the file holds none.
TEST(SectorTail, NoBoundaryOrNoRecordGivesNothing) {
    TempFolder folder;
    struct Case {
        const char* name;
        std::string bytes;
    };
    SectorBytes texts_only;
    texts_only.params({"a"}).text(std::string(600, 'x') + "=1\r\n").text("b=2\r\n");
    SectorBytes cut_short;
    add_records(cut_short.params({"a", "b"}), 1000, 100).raw("\x01\x1e"); // a header cut off
    SectorBytes damaged_last;
    add_records(damaged_last.params({"a", "b"}), 1000, 100).sector(9, "xx").record(5000, {1.0f, 2.0f});
    for (const auto& [name, bytes] : std::vector<Case>{{"header_cut_off_at_the_end", cut_short.bytes},
                                                       {"damage_in_the_last_sectors", damaged_last.bytes},
                                                       {"not_a_sector_file", std::string(5000, 'z')}}) {
        SCOPED_TRACE(name);
        const auto path = folder.write(std::string(name) + ".realtim", bytes);
        FileStorage newest;
        EXPECT_EQ(read_newest_sectors(newest, path, 500), std::nullopt);
        EXPECT_EQ(newest.record_count(), 0);
    }
    for (const auto& [name, bytes] :
         std::vector<Case>{{"only_texts", texts_only.bytes}, {"not_a_sector_file", std::string(5000, 'z')}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(newest_record_time(folder.write(std::string(name) + ".realtim", bytes), 500, 1 << 20),
                  std::nullopt);
    }
    EXPECT_EQ(newest_record_time(folder / "missing.realtim", 500, 500), std::nullopt);
}

// The newest record time a whole read gives, as the exporter shows it: what was read before an error
// stays.
std::optional<std::uint32_t> newest_of_whole_read(const std::string& path) {
    FileStorage whole;
    try {
        whole.open(path);
    } catch (const std::exception&) {
    }
    std::optional<std::uint32_t> newest;
    for (std::int32_t i = 0; i < whole.record_count(); ++i)
        if (!newest || whole.record(i)->time > *newest)
            newest = whole.record(i)->time;
    return newest;
}

// A write torn at the end (a byte cut off or one too many, a header without its payload) or damage in
// the last sectors leaves the records before it: the newest time is the one a whole read gives, for a
// file ending in each kind of sector.
TEST(SectorTail, NewestRecordTimeIsAWholeReadsWhateverTheEndOfTheFile) {
    TempFolder folder;
    const auto base = [] {
        SectorBytes file;
        file.params({"a", "b"});
        return add_records(file, 1000, 100);
    };
    std::vector<std::pair<std::string, SectorBytes>> endings;
    endings.emplace_back("texts", base().text("well=1\r\n").text("field=2\r\n"));
    endings.emplace_back("record", base());
    endings.emplace_back("remark", base().remark(3000, 1.5f, "долив"));
    endings.emplace_back("compact_record", base().compact(3000, {1.0f, 2.0f}));
    // Values out of range make a record doubtful: kept at the end, taken back when damage follows.
    endings.emplace_back("record_out_of_range", base().record(3000, {3e20f, 1.0f}));
    // The float nearest 1e20 lies above it: out of range as well.
    endings.emplace_back("record_at_the_float_nearest_1e20", base().record(3000, {1.0f, -1e20f}));
    const std::pair<const char*, std::string (*)(std::string)> tears[] = {
        {"whole", [](std::string bytes) { return bytes; }},
        {"one_byte_cut", [](std::string bytes) { return bytes.substr(0, bytes.size() - 1); }},
        {"two_bytes_cut", [](std::string bytes) { return bytes.substr(0, bytes.size() - 2); }},
        {"zero_byte_added", [](std::string bytes) { return bytes + '\0'; }},
        {"record_kind_byte_added", [](std::string bytes) { return bytes + '\x01'; }},
        {"text_kind_byte_added", [](std::string bytes) { return bytes + '\x03'; }},
        {"byte_ff_added", [](std::string bytes) { return bytes + '\xff'; }},
        {"header_without_payload", [](std::string bytes) { return bytes + "\x01\x1e\x00"; }},
        {"damage_after_it", [](std::string bytes) { return bytes + SectorBytes().sector(9, "xx").bytes; }},
        {"damage_and_a_record", [](std::string bytes) {
             return bytes + SectorBytes().sector(9, "xx").record(5000, {1.0f, 2.0f}).bytes;
         }}};
    for (const auto& [ending, file] : endings) {
        for (const auto& [tear, torn] : tears) {
            SCOPED_TRACE(ending + " " + tear);
            const auto path = folder.write(ending + "_" + tear + ".realtim", torn(file.bytes));
            const auto expected = newest_of_whole_read(path);
            ASSERT_TRUE(expected.has_value());
            EXPECT_EQ(newest_record_time(path, 500, 500), expected);
        }
    }
}

// Text values longer than the first look at the end are looked past, up to the limit.
TEST(SectorTail, LongTextsAtTheEndAreLookedPastUpToTheLimit) {
    TempFolder folder;
    SectorBytes file;
    file.params({"a", "b"});
    add_records(file, 1000, 100);
    for (int i = 0; i < 4; ++i)
        file.text("name" + std::to_string(i) + "=" + std::string(1000, 'x') + "\r\n");
    const auto path = folder.write("texts.realtim", file.bytes);
    EXPECT_EQ(newest_record_time(path, 500, 8000), 1000u + 10 * 99);
    EXPECT_EQ(newest_record_time(path, 500, 2000), std::nullopt);
}

TEST(SectorTail, SparseGigabyteFileReadsOnlyItsEnds) {
    TempFolder folder;
    SectorBytes head, tail;
    head.params({"a", "b"});
    add_records(tail, 7000, 40).text("well=5\r\n");
    const auto path = folder / "big.realtim";
    // The hole in the middle would be a gap of zeros to a whole read; near the end only the records
    // count.
    write_sparse_file(path, head.bytes, 3'000'000'000ull, tail.bytes);
    EXPECT_EQ(newest_record_time(path, 2000, 2000), 7000u + 10 * 39);
    FileStorage newest;
    ASSERT_TRUE(read_newest_sectors(newest, path, 2000).has_value());
    EXPECT_EQ(newest.param_count(), 2);
    ASSERT_GT(newest.record_count(), 0);
    EXPECT_EQ(newest.record(newest.record_count() - 1)->time, 7000u + 10 * 39);
}

} // namespace
