// Reading well files that damage has reached: every record whose bytes the damage left alone is read
// as it was written, and nothing is read from the damaged bytes: no record of a time the file does
// not hold, no parameter, no text line.

#include "realtime/file_storage.h"
#include "tests/realtime/damage_shapes.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

namespace {

using namespace damage_shapes;

const std::string k_damage_warning = "Файл был повреждён. Программа попыталась найти в нём корректные данные "
                                     "методом последовательного перебора";

class DamageShape : public testing::TestWithParam<Shape> {
protected:
    static const WellFile& undamaged() {
        static const WellFile file = well_file(1500);
        return file;
    }
    TempFolder folder;
};

TEST_P(DamageShape, ReadsEveryUntouchedRecordAndNothingOfTheDamage) {
    const auto damaged = GetParam().make(undamaged());
    FileStorage storage;
    storage.open(folder.write("well.realtim", damaged.bytes));

    std::map<std::string, std::int32_t> param_of_key;
    for (std::int32_t p = 0; p < storage.param_count(); ++p) {
        const auto& key = storage.param(p).key;
        EXPECT_THAT(undamaged().keys, testing::Contains(key)) << "a parameter read from the damage";
        param_of_key[key] = p;
    }
    for (const auto& line : storage.text_values.lines) {
        EXPECT_THAT(undamaged().text_lines, testing::Contains(line)) << "a text read from the damage";
    }
    std::multimap<std::uint32_t, std::int32_t> read;
    for (std::int32_t i = 0; i < storage.record_count(); ++i) {
        const auto time = storage.record(i)->time;
        EXPECT_TRUE(damaged.own_times.contains(time)) << "a record read from the damage, time " << time;
        read.emplace(time, i);
    }
    for (const auto& expected : damaged.untouched) {
        const auto found = read.find(expected.time);
        ASSERT_NE(found, read.end()) << "the untouched record of time " << expected.time << " is lost"
                                     << ", at offset " << expected.start;
        const auto* record = storage.record(found->second);
        EXPECT_EQ(record->depth_z, 1.0f);
        EXPECT_EQ(record->lag_depth, 2.0f);
        EXPECT_EQ(record->operation, 3);
        EXPECT_EQ(record->depth_cur, 4.0f);
        for (std::int32_t p = 0; p < static_cast<std::int32_t>(expected.values.size()); ++p) {
            const auto column = param_of_key.find(undamaged().keys[p]);
            if (expected.table == 0 && p == 8) {
                continue; // the ninth parameter came with the second table
            }
            ASSERT_NE(column, param_of_key.end()) << undamaged().keys[p];
            EXPECT_EQ(record->values[column->second], expected.values[p]) << expected.time << " " << p;
        }
    }
    EXPECT_EQ(storage.last_read().records, storage.record_count());
    const bool damage_read = storage.last_read().bytes_passed_over > 0;
    EXPECT_EQ(damage_read, GetParam().name != "twoFilesConcatenated");
    if (damaged.bytes.size() == undamaged().bytes.size()) {
        EXPECT_THAT(storage.messages(), testing::Contains(k_damage_warning));
    }
}

// A record as a storage read whole holds it, its values as wide as the storage's parameters.
struct HeldRecord {
    std::uint32_t time;
    float depth_z, depth_cur, lag_depth;
    std::uint8_t operation;
    std::vector<float> values;
    bool operator==(const HeldRecord&) const = default;
};

HeldRecord held(const FileStorageItem& record, std::int32_t width) {
    std::vector<float> values(record.values.begin(), record.values.end());
    values.resize(static_cast<std::size_t>(width), 0.0f);
    return {record.time, record.depth_z, record.depth_cur, record.lag_depth, record.operation, values};
}

// Reading the file with its records handed over one at a time gives what reading it whole gives.
void expect_handed_over_as_read_whole(const std::string& path) {
    FileStorage whole;
    std::optional<std::string> whole_error;
    try {
        whole.open(path);
    } catch (const std::exception& error) {
        whole_error = error.what();
    }
    FileStorage streamed;
    std::vector<FileStorageItem> items;
    std::vector<std::vector<float>> values;
    std::optional<std::string> streamed_error;
    try {
        streamed.open(path, [&](const FileStorageItem& record) {
            items.push_back(record);
            values.emplace_back(record.values.begin(), record.values.end());
        });
    } catch (const std::exception& error) {
        streamed_error = error.what();
    }
    EXPECT_EQ(streamed_error, whole_error);
    EXPECT_EQ(streamed.record_count(), 0);
    ASSERT_EQ(static_cast<std::int32_t>(items.size()), whole.record_count());
    for (std::int32_t i = 0; i < whole.record_count(); ++i) {
        items[i].values = values[i];
        ASSERT_EQ(held(items[i], whole.param_count()), held(*whole.record(i), whole.param_count())) << i;
    }
    ASSERT_EQ(streamed.param_count(), whole.param_count());
    for (std::int32_t p = 0; p < whole.param_count(); ++p)
        EXPECT_EQ(streamed.param(p), whole.param(p));
    EXPECT_EQ(streamed.text_values.lines, whole.text_values.lines);
    EXPECT_EQ(streamed.remarks(), whole.remarks());
    EXPECT_EQ(streamed.messages(), whole.messages());
    EXPECT_EQ(streamed.last_read().records, whole.last_read().records);
    EXPECT_EQ(streamed.last_read().bytes_passed_over, whole.last_read().bytes_passed_over);
}

TEST_P(DamageShape, RecordsHandedOverOneAtATimeAreThoseOfAWholeRead) {
    expect_handed_over_as_read_whole(folder.write("well.realtim", GetParam().make(undamaged()).bytes));
}

// What damage takes back: runs of records with values out of range right before it (shorter and
// longer than the run it takes back), a parameter table that the records after it do not fit, a
// sector cut off by the end of the file, a header cut off there.
TEST(DamageTakesBack, RecordsHandedOverOneAtATimeAreThoseOfAWholeRead) {
    const auto garbage = [](std::size_t size) {
        std::string bytes(size, '\0');
        auto fill = random_bytes(17);
        for (auto& byte : bytes)
            byte = fill();
        return bytes;
    };
    // count records from time from on, 5 s apart, of columns plausible values each.
    const auto good = [](SectorBytes& bytes, std::uint32_t from, std::int32_t count,
                         std::int32_t columns) -> SectorBytes& {
        for (std::int32_t i = 0; i < count; ++i)
            bytes.record(from + 5 * i, std::vector<float>(static_cast<std::size_t>(columns), 1.5f * i));
        return bytes;
    };
    struct Case {
        std::string name;
        std::function<void(SectorBytes&)> make;
    };
    const std::vector<Case> cases = {
        {"doubtfulRunBeforeDamage",
         [&](SectorBytes& bytes) {
             good(bytes.params({"a", "b"}), 100, 40, 2);
             for (std::uint32_t i = 0; i < 5; ++i)
                 bytes.record(1000 + i, {1e30f, 2.0f});
             bytes.raw(garbage(3000));
             good(bytes, 2000, 40, 2).text("t=1\r\n");
         }},
        {"longDoubtfulRunBeforeDamage",
         [&](SectorBytes& bytes) {
             good(bytes.params({"a", "b"}), 100, 40, 2);
             for (std::uint32_t i = 0; i < 40; ++i)
                 bytes.record(1000 + i, {2.0f, -1e25f});
             bytes.raw(garbage(3000));
             good(bytes, 2000, 40, 2).text("t=1\r\n");
         }},
        {"doubtfulRunThenANewTable",
         [&](SectorBytes& bytes) {
             good(bytes.params({"a", "b"}), 100, 10, 2);
             for (std::uint32_t i = 0; i < 3; ++i)
                 bytes.record(1000 + i, {1e30f, 2.0f});
             good(bytes.params({"c", "a", "b"}), 2000, 10, 3);
         }},
        {"tableTheRecordsDoNotFit",
         [&](SectorBytes& bytes) {
             good(bytes.params({"a", "b"}), 100, 20, 2);
             bytes.params({"x", "y", "z", "w"}).text("u=2\r\n");
             bytes.raw(garbage(40));
             good(bytes, 2000, 30, 2).remark(3000, 1.0f, "r");
         }},
        {"compactRecordsAndValuesBeyondRange",
         [&](SectorBytes& bytes) {
             good(bytes.params({"a", "b"}), 100, 10, 2);
             bytes.compact(500, {1e30f, 3.0f}).compact(505, {4.0f, 5.0f});
             bytes.record(510, {7.0f, 1e21f});
             good(bytes, 600, 10, 2);
         }},
        {"sectorCutOffAtTheEnd",
         [&](SectorBytes& bytes) {
             good(bytes.params({"a", "b"}), 100, 30, 2);
             const auto whole = bytes.bytes.size();
             good(bytes, 900, 1, 2);
             bytes.bytes.resize(whole + 10);
         }},
        {"headerCutOffAtTheEnd",
         [&](SectorBytes& bytes) {
             good(bytes.params({"a", "b"}), 100, 30, 2);
             bytes.raw(garbage(200)).raw("\x01\x10");
         }},
        {"doubtfulRunThenHeaderCutOff",
         [&](SectorBytes& bytes) {
             good(bytes.params({"a", "b"}), 100, 30, 2);
             for (std::uint32_t i = 0; i < 4; ++i)
                 bytes.record(1000 + i, {1e30f, 2.0f});
             bytes.raw("\x01\x10");
         }},
    };
    TempFolder folder;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        SectorBytes bytes;
        test.make(bytes);
        expect_handed_over_as_read_whole(folder.write(test.name + ".realtim", bytes.bytes));
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, DamageShape, testing::ValuesIn(shapes()),
                         [](const auto& info) { return info.param.name; });

} // namespace
