/*
 * Tests FileStorage and FileStorageTextValues as an in-memory model, without reading any file.
 * Parameter keys match without regard to letter case, including Cyrillic held in cp1251. The table
 * stops at k_max_params. Records stay as wide as the parameter table. Text lines of the form
 * name=value are set, looked up and split at every line break kind.
 */
#include "library/encoding.h"
#include "realtime/file_storage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;

namespace {

// Keys and texts are held in cp1251, so Cyrillic literals written in the source are converted
// first; the case-insensitive matching of letters such as Ё and ё is tested on these bytes.
std::string cp(std::string_view text) {
    return lib::utf8_to_cp1251(text);
}

// The first braced member is the parameter's three texts, of which only the first is set here; low
// and high are its range.
FileStorageParam param(std::string key, float low = 0.0f, float high = 100.0f, std::string text = "") {
    return {{std::move(text), "", ""}, std::move(key), low, high};
}

TEST(FileStorageModel, KeyInOtherLetterCaseIsTheHeldParameter) {
    FileStorage storage;
    // add_param returns the parameter's index; a key already held, in any letter case, returns the
    // held index instead of adding.
    EXPECT_EQ(storage.add_param(param(cp("Газ Ёмкость"), 1, 2, "first")), 0);
    EXPECT_EQ(storage.add_param(param("Depth")), 1);
    EXPECT_EQ(storage.add_param(param(cp("гАЗ ёМКОСТЬ"), 5, 6, "second")), 0);
    EXPECT_EQ(storage.add_param(param("DEPTH")), 1);
    // A leading or trailing space makes a different key, so these two are added as new parameters
    // 2 and 3.
    EXPECT_EQ(storage.add_param(param(" depth")), 2);
    EXPECT_EQ(storage.add_param(param("depth ")), 3);
    EXPECT_EQ(storage.param_count(), 4);
    EXPECT_EQ(storage.param(0), param(cp("Газ Ёмкость"), 1, 2, "first"));
    EXPECT_THROW(storage.param(4), std::range_error);
}

TEST(FileStorageModel, HundredTwentyNinthParameterIsRefusedAndChangesNothing) {
    FileStorage storage;
    // Fills the table to exactly k_max_params, so the next new key is the first one refused.
    for (int i = 0; i < FileStorage::k_max_params; ++i) {
        storage.add_param(param("p" + std::to_string(i)));
    }
    try {
        storage.add_param(param("one more"));
        FAIL() << "a 129th parameter was taken";
    } catch (const FileStorageException& error) {
        EXPECT_STREQ(error.what(), "слишком много параметров");
    }
    EXPECT_EQ(storage.param_count(), FileStorage::k_max_params);
    // A full table still knows what it holds: a second file of the same parameters merges.
    EXPECT_EQ(storage.add_param(param("P5")), 5);
}

TEST(FileStorageModel, RecordsAlwaysHoldOneValuePerParameter) {
    FileStorage storage;
    storage.add_param(param("a"));
    for (std::uint32_t time = 0; time < 1000; ++time) {
        // values(index) is the writable row of the record just added, one float per parameter, so
        // [0] is parameter "a".
        storage.values(storage.add_record({time, 0, 0, 0, 0, {}}))[0] = static_cast<float>(time);
    }
    // Adding a parameter after the records widens every one of the 1000 records, and the new
    // column reads 0.
    storage.add_param(param("b"));
    ASSERT_EQ(storage.record_count(), 1000);
    for (std::int32_t i : {0, 500, 999}) {
        EXPECT_THAT(storage.record(i)->values, ElementsAre(static_cast<float>(i), 0.0f));
    }
    // reset_records(3) leaves three records that are reset, not the first three kept: record 2 has
    // time 0 and zeros, where it held 2 before.
    storage.reset_records(3);
    EXPECT_EQ(storage.record_count(), 3);
    EXPECT_THAT(storage.record(2)->values, ElementsAre(0.0f, 0.0f));
    EXPECT_EQ(storage.record(2)->time, 0u);
}

TEST(FileStorageModel, RecordOutsideRangeIsNull) {
    FileStorage storage;
    storage.add_record({});
    EXPECT_NE(storage.record(0), nullptr);
    EXPECT_EQ(storage.record(1), nullptr);
    EXPECT_EQ(storage.record(-1), nullptr);
    // values() of an index out of range gives an empty row rather than null.
    EXPECT_TRUE(storage.values(1).empty());
}

TEST(FileStorageModel, FreshStorageTakesEveryTimeAndClearKeepsRangeAndFormat) {
    FileStorage storage;
    // A fresh storage accepts every 32-bit time, from 0 up to 0xFFFFFFFF.
    EXPECT_EQ(storage.time_from(), 0u);
    EXPECT_EQ(storage.time_to(), 0xFFFFFFFFu);
    storage.add_param(param("a"));
    storage.add_record({});
    storage.text_values.set("well", "1");
    storage.set_time_range(5, 9);
    storage.sector_format = true;
    // clear() empties parameters, records and text values, but keeps the time range and
    // sector_format set before it.
    storage.clear();
    EXPECT_EQ(storage.param_count(), 0);
    EXPECT_EQ(storage.record_count(), 0);
    EXPECT_EQ(storage.text_values.count(), 0);
    EXPECT_EQ(storage.time_from(), 5u);
    EXPECT_EQ(storage.time_to(), 9u);
    EXPECT_TRUE(storage.sector_format);
}

TEST(FileStorageTextValues, SetReplacesSameNameInAnyCaseAndEmptyValueRemoves) {
    FileStorageTextValues values;
    values.set(cp("скважина"), "1");
    values.set("area", "north");
    // Replacing keeps the line where it was and takes the new spelling of the name: "Скважина=2"
    // stays first, before area.
    values.set(cp("Скважина"), "2");
    EXPECT_THAT(values.lines, ElementsAre(cp("Скважина=2"), "area=north"));
    EXPECT_EQ(values.value(cp("СКВАЖИНА")), "2");
    values.set("AREA", "");
    EXPECT_THAT(values.lines, ElementsAre(cp("Скважина=2")));
    values.set("missing", "");
    EXPECT_EQ(values.count(), 1);
}

// Names are looked up through an index: after every change it must find the line that going
// through the lines in order would.
TEST(FileStorageTextValues, LookupFindsTheFirstLineOfTheNameAfterEveryChange) {
    FileStorageTextValues values;
    values.set_text("a=1\r\nb=2\r\nA=3\r\nc=4");
    EXPECT_EQ(values.value("a"), "1");
    values.set("A", ""); // removes the first line of the name: the second one is found now
    EXPECT_EQ(values.value("a"), "3");
    values.set("C", "5"); // a line the removal moved up
    EXPECT_THAT(values.lines, ElementsAre("b=2", "A=3", "C=5"));
    values.set("x=y", "6"); // a name holding "=" is no line's name, so each set appends
    values.set("x=y", "7");
    EXPECT_THAT(values.lines, ElementsAre("b=2", "A=3", "C=5", "x=y=6", "x=y=7"));
    // A line's name ends at its first '=', so "x=y=6" is found under "x", in any case, with the
    // value "y=6".
    EXPECT_EQ(values.value("X"), "y=6");
    values.clear();
    // clear() empties the lookup index as well: nothing is found afterwards, and a new set appends
    // a first line.
    EXPECT_EQ(values.value("b"), "");
    values.set("b", "8");
    EXPECT_THAT(values.lines, ElementsAre("b=8"));
}

TEST(FileStorageTextValues, OnlyLinesWithEqualsSignHaveNames) {
    FileStorageTextValues values;
    values.set_text("note without sign\r\na=1=2\r\n=empty name");
    EXPECT_EQ(values.name(0), "");
    EXPECT_EQ(values.name(1), "a");
    EXPECT_EQ(values.value("a"), "1=2");
    EXPECT_EQ(values.value(""), "empty name");
    EXPECT_EQ(values.name(3), "");
}

TEST(FileStorageTextValues, TextSplitsAtEveryLineBreakKind) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // Each of \r, \n and \r\n ends a line. A break at the very end adds no empty line, a blank
    // line between two breaks does, and "\r\n" alone is one empty line.
    const Case cases[] = {
        {"", {}},
        {"a=1", {"a=1"}},
        {"a=1\r\n", {"a=1"}},
        {"a=1\rb=2\nc=3\r\nd=4", {"a=1", "b=2", "c=3", "d=4"}},
        {"a=1\n\nb=2\n", {"a=1", "", "b=2"}},
        {"\r\n", {""}},
    };
    for (const auto& c : cases) {
        FileStorageTextValues values;
        values.set_text(c.text);
        EXPECT_EQ(values.lines, c.lines) << c.text;
    }
    FileStorageTextValues values;
    values.set_text("a=1\nb=2");
    // text() puts \r\n after every line, the last one included.
    EXPECT_EQ(values.text(), "a=1\r\nb=2\r\n");
    values.clear();
    EXPECT_EQ(values.text(), "");
}

} // namespace
