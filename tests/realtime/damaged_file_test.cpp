// Reading well files that damage has reached: every record whose bytes the damage left alone is read
// as it was written, and nothing is read from the damaged bytes: no record of a time the file does
// not hold, no parameter, no text line.

#include "realtime/file_storage.h"
#include "tests/realtime/damage_shapes.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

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

INSTANTIATE_TEST_SUITE_P(Shapes, DamageShape, testing::ValuesIn(shapes()),
                         [](const auto& info) { return info.param.name; });

} // namespace
