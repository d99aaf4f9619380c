/*
 * Tests reading sector-format realtime files through FileStorage::open. SectorBytes builds a file
 * sector by sector: parameter tables, records, compact records, texts, remarks or raw bytes. The
 * fixture writes each file to a temporary folder and opens it. The checks look at the resulting
 * records, parameters, text values and messages. After an unreadable sector the reader searches
 * forward for a chain of well-formed sectors, and the chain counter
 * sector::count_well_formed_sectors is also called directly. One storage can open several files in
 * turn: parameters merge by key, records append and each warning is added once per file.
 */
#include "library/encoding.h"
#include "library/io/input_mapped_file.h"
#include "realtime/file_storage.h"
#include "realtime/sector_chain.h"
#include "tests/realtime/sector_bytes.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

// Compared verbatim with storage.messages(). This is the message for records skipped because their
// value count does not fit the current table.
const std::string k_gap_warning = "В файле были найдены пропуски, которые возникли из-за некорректного "
                                  "редактирования файла. Данные считаны не полностью";
// The message for damage that forced a search for the next chain of sectors.
const std::string k_damage_warning = "Файл был повреждён. Программа попыталась найти в нём корректные данные "
                                     "методом последовательного перебора";

std::vector<std::uint32_t> times_of(const FileStorage& storage) {
    std::vector<std::uint32_t> times;
    for (std::int32_t i = 0; i < storage.record_count(); ++i) {
        times.push_back(storage.record(i)->time);
    }
    return times;
}

// Copies the record's values into a vector so gmock matchers can compare them; the index must be
// in range, or record() gives null.
std::vector<float> values_of(const FileStorage& storage, std::int32_t index) {
    const auto values = storage.record(index)->values;
    return {values.begin(), values.end()};
}

// One storage per test; opening a second file into it appends to what the first left.
class SectorReader : public testing::Test {
protected:
    // Writes the bytes as a time-indexed file and opens it into the storage.
    void open(const SectorBytes& file, const std::string& name = "well.realtim") {
        // folder.write returns the path of the written file, which open reads by its extension.
        storage.open(folder.write(name, file.bytes));
    }

    TempFolder folder;
    FileStorage storage;
};

TEST_F(SectorReader, ReadsEveryFieldOfRecordsParametersAndRemarks) {
    SectorBytes file;
    file.sector(2, std::string("\x01"
                               "A\0C\0B\0k\0",
                               9) +
                       std::string("\x00\x00\x80\xBF\x00\x00\x48\x43", 8))
        .record(16, {5.0f})
        .remark(17, 12.5f, "bit change")
        .text("");
    open(file);

    ASSERT_EQ(storage.param_count(), 1);
    const FileStorageParam expected{{"A", "B", "C"}, "k", -1.0f, 200.0f};
    EXPECT_EQ(storage.param(0), expected);
    ASSERT_EQ(storage.record_count(), 1);
    const auto* item = storage.record(0);
    // record() of SectorBytes writes the fixed fields that the following lines expect: depth_z 1,
    // lag_depth 2, operation 3, depth_cur 4.
    EXPECT_EQ(item->time, 16u);
    EXPECT_EQ(item->depth_z, 1.0f);
    EXPECT_EQ(item->lag_depth, 2.0f);
    EXPECT_EQ(item->operation, 3);
    EXPECT_EQ(item->depth_cur, 4.0f);
    EXPECT_THAT(values_of(storage, 0), ElementsAre(5.0f));
    EXPECT_THAT(storage.remarks(), ElementsAre(SimpleRemark{17, 12.5f, "bit change"}));
    EXPECT_TRUE(storage.messages().empty());
    EXPECT_TRUE(storage.sector_format);
}

TEST_F(SectorReader, SkipsRecordsWhoseValueCountDiffersAndWarnsOnce) {
    SectorBytes file;
    // The table has two columns, so the records of times 2 and 3, with one value and three values,
    // are skipped; the gap warning appears once although two records were skipped.
    file.params({"a", "b"}).record(1, {1, 2}).record(2, {1}).record(3, {1, 2, 3}).record(4, {3, 4});
    open(file);

    EXPECT_THAT(times_of(storage), ElementsAre(1u, 4u));
    EXPECT_THAT(values_of(storage, 1), ElementsAre(3.0f, 4.0f));
    EXPECT_THAT(storage.messages(), ElementsAre(k_gap_warning));
}

// The header of the sector that cannot be read, and the payload it carries.
struct BadSector {
    // Used as the test name of each instance.
    const char* what;
    // The kind byte of the sector header; 9, 0 and -3 are not kinds the reader accepts.
    std::int8_t kind;
    // The signed 16-bit length field of the header; 0, -1 and -32768 are lengths the reader
    // refuses.
    std::int16_t length;
    std::string payload;
};

class UnreadableSector : public SectorReader, public testing::WithParamInterface<BadSector> {};

// Records 2 to 6 are exactly five well-formed sectors after the bad one. Reading resumes at their
// first, so every record is read and only the damage warning is added.
TEST_P(UnreadableSector, ResumesAtNextChainOfFiveHeadersAndWarns) {
    const auto& bad = GetParam();
    SectorBytes file;
    file.params({"a"}).record(1, {1}).sector(bad.kind, bad.length, bad.payload);
    for (std::uint32_t time = 2; time <= 6; ++time) {
        file.record(time, {static_cast<float>(time)});
    }
    open(file);

    EXPECT_THAT(times_of(storage), ElementsAre(1u, 2u, 3u, 4u, 5u, 6u));
    EXPECT_THAT(storage.messages(), ElementsAre(k_damage_warning));
}

// length32768 stores -32768 in the int16 field, the bit pattern 0x8000, and carries a 3-byte
// payload that does not match it.
INSTANTIATE_TEST_SUITE_P(Headers, UnreadableSector,
                         testing::Values(BadSector{"kind9", 9, 4, std::string(4, '\0')},
                                         BadSector{"kind0", 0, 2, std::string(2, '\0')},
                                         BadSector{"negativeKind", -3, 2, std::string(2, '\0')},
                                         BadSector{"lengthZero", 1, 0, ""},
                                         BadSector{"length32768", 1, -32768, std::string(3, '\0')},
                                         BadSector{"lengthNegative", 3, -1, ""}),
                         [](const auto& info) { return std::string(info.param.what); });

// Kind 9 is damage. Records 1 to 5 then carry two values against a one-column table and are
// skipped with the gap warning. Kind 8 is damage again, and only records 6 to 10 are kept. Both
// warnings appear once, the gap warning first, although damage came first in the file.
TEST_F(SectorReader, EachWarningOncePerFileGapsFirst) {
    SectorBytes file;
    file.params({"a"}).sector(9, 1, std::string(1, '\0'));
    for (std::uint32_t time = 1; time <= 5; ++time) {
        file.record(time, {1, 2});
    }
    file.sector(8, 1, std::string(1, '\0'));
    for (std::uint32_t time = 6; time <= 10; ++time) {
        file.record(time, {1});
    }
    open(file);
    EXPECT_EQ(storage.record_count(), 5);
    EXPECT_THAT(storage.messages(), ElementsAre(k_gap_warning, k_damage_warning));

    // The second open of the same bytes adds both warnings again: the once-only rule holds per
    // file, not per storage.
    open(file, "again.realtim");
    EXPECT_THAT(storage.messages(),
                ElementsAre(k_gap_warning, k_damage_warning, k_gap_warning, k_damage_warning));
}

TEST_F(SectorReader, ResumesInsideBadSectorWhereFiveHeadersChain) {
    // The bad sector's payload holds a run of well-formed sectors: reading resumes at the first.
    SectorBytes inner;
    for (std::uint32_t time = 10; time < 15; ++time) {
        inner.record(time, {1});
    }
    SectorBytes file;
    // The bad sector's length covers one extra byte plus five records. The leading byte shifts the
    // records one byte into the payload, so they are found only by searching inside the sector,
    // not by skipping its length.
    file.params({"a"}).sector(7, static_cast<std::int16_t>(inner.bytes.size() + 1), "\x7F" + inner.bytes);
    open(file);

    EXPECT_THAT(times_of(storage), ElementsAre(10u, 11u, 12u, 13u, 14u));
    EXPECT_THAT(storage.messages(), ElementsAre(k_damage_warning));
}

// Sectors after the damage that end exactly at the end of the file are read, however few they are.
TEST_F(SectorReader, DamageBeforeFewerThanFiveSectorsKeepsTheRecordsAfterIt) {
    SectorBytes file;
    file.params({"a"})
        .record(1, {1})
        .record(2, {2})
        .sector(9, 2, std::string(2, '\0'))
        .record(3, {3})
        .record(4, {4});

    open(file);

    EXPECT_THAT(times_of(storage), ElementsAre(1u, 2u, 3u, 4u));
    EXPECT_THAT(storage.messages(), ElementsAre(k_damage_warning));
}

TEST_F(SectorReader, HeaderCutByEndOfFileEndsWithEof) {
    SectorBytes file;
    // Two bytes that begin a header and end the file: open throws runtime_error, but record 1,
    // read before them, stays in the storage.
    file.params({"a"}).record(1, {1}).raw("\x01\x16");
    EXPECT_THROW(open(file), std::runtime_error);
    EXPECT_THAT(times_of(storage), ElementsAre(1u));
}

// A sector that its decoder cannot finish is passed over by its length, so nothing around it is lost.
TEST_F(SectorReader, PassesOverSectorItsDecoderCannotFinish) {
    SectorBytes unterminated_text;
    // A text sector with no closing zero byte: the text is not taken, and record 2 after it is
    // still read.
    unterminated_text.params({"a"}).record(1, {1}).sector(3, "a=1\r\n").record(2, {2});
    open(unterminated_text);
    EXPECT_THAT(times_of(storage), ElementsAre(1u, 2u));
    EXPECT_EQ(storage.text_values.count(), 0);

    // A record cut off by the end of the file: the file opens with everything before it.
    SectorBytes truncated;
    truncated.record(3, {3}).record(4, {4});
    // Cuts 2 bytes off the last record, so record 4 is lost. The messages stay empty after both
    // opens, so a record cut at the end adds no warning.
    truncated.bytes.resize(truncated.bytes.size() - 2);
    open(truncated, "second.realtim");
    EXPECT_THAT(times_of(storage), ElementsAre(1u, 2u, 3u));
    EXPECT_TRUE(storage.messages().empty());
}

// Positions are 64-bit: damage past 2 GiB and past 4 GiB is searched over, the records after it are
// read, and reading ends. The files are sparse: the hole of 0 bytes before the damage takes no space.
TEST_F(SectorReader, ReadsOnAfterDamagePastTwoAndFourGiB) {
    SectorBytes head;
    head.text("well=1\r\n");
    SectorBytes tail;
    // Three bytes that form no header start the damage; the table and records after them must be
    // found by the search.
    tail.raw("\xFF\xFF\x06").params({"a"});
    for (std::uint32_t time = 1; time <= 5; ++time) {
        tail.record(time, {static_cast<float>(time)});
    }
    tail.sector(3, "x=1").record(6, {6}); // a text without its closing 0 byte is passed over
    // Offsets of 2 GiB + 7 and 4 GiB + 7, beyond the 32-bit signed and unsigned ranges of a
    // position.
    for (const std::uintmax_t damage_at : {(std::uintmax_t{2} << 30) + 7, (std::uintmax_t{4} << 30) + 7}) {
        FileStorage large;
        const auto path = folder.path() + "large.realtim";
        write_sparse_file(path, head.bytes, damage_at, tail.bytes);
        large.open(path);
        EXPECT_THAT(times_of(large), ElementsAre(1u, 2u, 3u, 4u, 5u, 6u)) << damage_at;
        // Index 5 holds time 6, read after the text sector that was passed over.
        EXPECT_THAT(values_of(large, 5), ElementsAre(6.0f));
        EXPECT_EQ(large.text_values.value("well"), "1");
        EXPECT_THAT(large.messages(), ElementsAre(k_damage_warning));
    }
}

// The search passes over 0 bytes at once; at the end of the file it still ends as it always has.
TEST_F(SectorReader, ZerosUpToTheEndEndTheSearchWithoutAnError) {
    SectorBytes file;
    file.params({"a"}).record(1, {1}).raw(std::string(10, '\0'));
    open(file);
    EXPECT_THAT(times_of(storage), ElementsAre(1u));
    EXPECT_THAT(storage.messages(), ElementsAre(k_damage_warning));
}

// A table of 200 columns, more than the 128 that may be held, is not added: param_count stays 1.
// Its width still applies, so record 2 with 200 values is kept with zero for "a", and record 3
// with one value no longer fits and is skipped with the gap warning.
TEST_F(SectorReader, TableOfMoreThan128ColumnsKeepsRecordsWithoutValues) {
    std::vector<std::string> keys;
    for (int i = 0; i < 200; ++i) {
        keys.push_back("p" + std::to_string(i));
    }
    SectorBytes file;
    file.params({"a"}).record(1, {1}).params(keys).record(2, std::vector<float>(200, 7.0f)).record(3, {3});
    open(file);

    EXPECT_EQ(storage.param_count(), 1);
    EXPECT_THAT(times_of(storage), ElementsAre(1u, 2u));
    EXPECT_THAT(values_of(storage, 1), ElementsAre(0.0f));
    EXPECT_THAT(storage.messages(), ElementsAre(k_gap_warning));
}

TEST_F(SectorReader, SecondParameterTableAddsParametersAndRemapsColumns) {
    SectorBytes file;
    // The second table's "A" matches the held "a" in another case, and "b" becomes column 1.
    // Record 2's values {2, 3} go to b = 2 and a = 3, and record 1 is widened with 0.
    file.params({"a"}).record(1, {1}).params({"b", "A"}).record(2, {2, 3});
    open(file);

    EXPECT_EQ(storage.param_count(), 2);
    EXPECT_EQ(storage.param(1).key, "b");
    EXPECT_THAT(values_of(storage, 0), ElementsAre(1.0f, 0.0f));
    EXPECT_THAT(values_of(storage, 1), ElementsAre(3.0f, 2.0f));
}

TEST_F(SectorReader, ColumnsBeyondTheLastParameterAreLeftOut) {
    std::vector<std::string> held;
    for (int i = 0; i < 100; ++i) {
        held.push_back("p" + std::to_string(i));
    }
    std::vector<std::string> more{"p0"};
    for (int i = 0; i < 39; ++i) {
        more.push_back("q" + std::to_string(i));
    }
    std::vector<float> values(40);
    for (int i = 0; i < 40; ++i) {
        values[i] = static_cast<float>(i + 1);
    }
    SectorBytes file;
    file.params(held).params(more).record(1, values).record(2, values);
    open(file);

    ASSERT_EQ(storage.param_count(), FileStorage::k_max_params);
    const auto stored = values_of(storage, 0);
    ASSERT_EQ(stored.size(), 128u);
    EXPECT_EQ(stored[0], 1.0f);    // p0 is held
    EXPECT_EQ(stored[100], 2.0f);  // q0 is the 101st parameter
    EXPECT_EQ(stored[127], 29.0f); // q27 is the last that fits; q28 and later have no place
    EXPECT_EQ(storage.record_count(), 2);
    EXPECT_TRUE(storage.messages().empty());
}

// A table already full at k_max_params. The second open of the same file finds every key held, so
// nothing needs adding and the second record keeps all 128 values.
TEST_F(SectorReader, SecondFileOfFullParameterTableKeepsItsValues) {
    std::vector<std::string> keys;
    std::vector<float> values;
    for (int i = 0; i < FileStorage::k_max_params; ++i) {
        keys.push_back("p" + std::to_string(i));
        values.push_back(static_cast<float>(i + 1));
    }
    SectorBytes file;
    file.params(keys).record(1, values);
    open(file);
    open(file, "again.realtim");

    ASSERT_EQ(storage.record_count(), 2);
    EXPECT_TRUE(std::ranges::equal(storage.record(1)->values, values));
}

TEST_F(SectorReader, TableNamingHeldParameterInOtherCaseAddsNothing) {
    const auto upper = lib::utf8_to_cp1251("ГЛУБИНА Ёмкость");
    const auto lower = lib::utf8_to_cp1251("глубина ёмкость");
    SectorBytes file;
    // The lower-case table names the held key in another case, so the key keeps its first
    // spelling, and record 2's value goes to that column.
    file.params({upper}).record(1, {1}).params({lower}).record(2, {2});
    open(file);

    ASSERT_EQ(storage.param_count(), 1);
    EXPECT_EQ(storage.param(0).key, upper);
    EXPECT_THAT(values_of(storage, 1), ElementsAre(2.0f));
}

TEST_F(SectorReader, TextSectorStripsQuotesIgnoresUnsetAndRemovesEmpty) {
    const auto cp = [](std::string_view text) { return lib::utf8_to_cp1251(text); };
    SectorBytes file;
    // The second text leaves скважина at 12, removes площадь with an empty value, strips the
    // quotes from "5" and keeps the lone quote of пласт as it is.
    file.text(cp("скважина=12\r\nплощадь=Север\r\nкуст=1\r\n"))
        .text(cp("Скважина=::НЕ ЗАДАНО::\r\nплощадь=\r\nкуст=\"5\"\r\nместо=\"\"\r\nпласт=\"\r\n"));
    open(file);

    // A value of two quotes is empty once they are taken away, and so removes its name.
    EXPECT_THAT(storage.text_values.lines, ElementsAre(cp("скважина=12"), cp("куст=5"), cp("пласт=\"")));
}

TEST_F(SectorReader, OutOfRangeValueZeroesWholeRecordKeepingItsFields) {
    SectorBytes file;
    // 3e20, NaN and -2e20 each lie outside the accepted range, so the whole record is zeroed, not
    // just that value.
    file.params({"a", "b"})
        .record(1, {3e20f, 7})
        .record(2, {std::numeric_limits<float>::quiet_NaN(), 7})
        .record(3, {-1e20f, 1e20f})
        .record(4, {7, -2e20f});
    open(file);

    ASSERT_EQ(storage.record_count(), 4);
    for (int i : {0, 1, 3}) {
        EXPECT_THAT(values_of(storage, i), ElementsAre(0.0f, 0.0f)) << i;
    }
    // Zeroing touches only the values: depth_cur and operation keep what the record carried.
    EXPECT_EQ(storage.record(0)->depth_cur, 4.0f);
    EXPECT_EQ(storage.record(0)->operation, 3);
    // 1e20 as a float lies just above 1e20.
    EXPECT_THAT(values_of(storage, 2), ElementsAre(0.0f, 0.0f));
}

TEST_F(SectorReader, TakesRecordsInsideTimeRangeAndEveryCompactRecord) {
    // The range is inclusive at both ends, so times 10 and 20 are taken and 9 and 21 are not.
    storage.set_time_range(10, 20);
    SectorBytes file;
    file.params({"a"}).record(9, {1}).record(10, {2}).record(20, {3}).record(21, {4}).compact(5, {6});
    open(file);

    EXPECT_THAT(times_of(storage), ElementsAre(10u, 20u, 5u));
    const auto* compact = storage.record(2);
    // Compact records carry no fixed fields: they read as operation 255 with zero depths. The
    // compact record of time 5 is taken although 5 lies outside the range.
    EXPECT_EQ(compact->operation, 255);
    EXPECT_EQ(compact->depth_z, 0.0f);
    EXPECT_EQ(compact->lag_depth, 0.0f);
    EXPECT_EQ(compact->depth_cur, 0.0f);
    EXPECT_THAT(values_of(storage, 2), ElementsAre(6.0f));
    EXPECT_TRUE(storage.messages().empty());
}

TEST_F(SectorReader, RecordWithoutValuesAfterEmptyTableGetsZeroForEveryParameter) {
    SectorBytes file;
    // The empty table makes the width zero, so a record with no values fits and gets zero for each
    // of the two held parameters.
    file.params({"a", "b"}).params({}).record(1, {});
    open(file);
    ASSERT_EQ(storage.record_count(), 1);
    EXPECT_THAT(values_of(storage, 0), ElementsAre(0.0f, 0.0f));
}

TEST_F(SectorReader, SecondFileIsAppendedFromTimeRangeOn) {
    SectorBytes well;
    well.params({"a"}).record(1, {1}).record(5, {5});
    open(well);
    // Only times from 7 on are taken from the next file: records 5 and 6 of arrived are dropped, 7
    // is kept, and the compact record of time 2 is kept.
    storage.set_time_range(7, 0xFFFFFFFF);
    SectorBytes arrived;
    arrived.params({"b", "a"}).record(5, {0, 5}).record(6, {0, 6}).record(7, {70, 7}).compact(2, {20, 2});
    open(arrived, "arrived.realtim");

    EXPECT_THAT(times_of(storage), ElementsAre(1u, 5u, 7u, 2u));
    EXPECT_THAT(values_of(storage, 0), ElementsAre(1.0f, 0.0f));
    // Column b was added as column 1, so record 7's values {70, 7} are stored as a = 7, b = 70.
    EXPECT_THAT(values_of(storage, 2), ElementsAre(7.0f, 70.0f));
}

TEST_F(SectorReader, ChoosesReaderByExtension) {
    SectorBytes file;
    file.params({"a"}).record(1, {1});
    // Extensions match in any case. Both opens return true and append, giving 2 records.
    EXPECT_TRUE(storage.open(folder.write("X.REALTIM", file.bytes)));
    EXPECT_TRUE(storage.open(folder.write("X.rtm", file.bytes)));
    EXPECT_EQ(storage.record_count(), 2);

    // .tim is a realtime kind that is not read as sectors: open returns false, reads nothing and
    // leaves sector_format false.
    EXPECT_FALSE(storage.open(folder.write("X.Tim", file.bytes)));
    EXPECT_FALSE(storage.sector_format);
    EXPECT_EQ(storage.record_count(), 2);

    try {
        storage.open(folder.write("X.TXT", file.bytes));
        FAIL() << "an unknown extension was read";
    } catch (const FileStorageException& error) {
        // The message gives the extension in lower case, as ".txt" for "X.TXT".
        EXPECT_STREQ(error.what(), "Неправильное расширение открываемого файла: .txt");
    }
    // A name with no extension is refused too, and the record count stays 2 after both failures.
    EXPECT_THROW(storage.open(folder.write("realtim", file.bytes)), FileStorageException);
    EXPECT_EQ(storage.record_count(), 2);
}

// A missing file and an empty file both throw runtime_error from the stream rather than a
// FileStorageException.
TEST_F(SectorReader, MissingAndEmptyFilesFailWithStreamErrors) {
    EXPECT_THROW(storage.open(folder.path() + "none.realtim"), std::runtime_error);
    EXPECT_THROW(storage.open(folder.write("empty.realtim", "")), std::runtime_error);
}

TEST_F(SectorReader, CountsChainedWellFormedHeaders) {
    SectorBytes file;
    file.params({"a"}).record(1, {1}).record(2, {2}).sector(6, 1, "x").record(3, {3});
    lib::io::InputMappedFile in;
    in.open(folder.write("chain.realtim", file.bytes), false);
    // The file holds a table, records 1 and 2, a kind 6 sector and record 3. Asked for 2 the count
    // stops at 2; asked for 5 it gives 3, because the kind 6 sector ends the chain.
    EXPECT_EQ(sector::count_well_formed_sectors(in, 2), 2);
    // Counting moves the read position, so it is put back at 0 before counting again.
    in.seek(0, 0);
    EXPECT_EQ(sector::count_well_formed_sectors(in, 5), 3);
}

TEST_F(SectorReader, NoLockingMarkerLetsOpenReadFileAnotherHolds) {
    SectorBytes file;
    file.params({"a"}).record(1, {1});
    const auto path = folder.write("locked.realtim", file.bytes);
    lib::io::OSFile writer;
    // A second handle opens the same file for appending and stays open until the test ends.
    writer.open(path, lib::io::OpenMode::append, true);

    // With that handle open, open throws and takes no record.
    EXPECT_THROW(storage.open(path), std::runtime_error);
    EXPECT_EQ(storage.record_count(), 0);
    // A .nolocking file in the same folder makes locking_disabled true for files there, and open
    // then reads the one record.
    folder.write(".nolocking", "");
    EXPECT_TRUE(FileStorage::locking_disabled(path));
    storage.open(path);
    EXPECT_EQ(storage.record_count(), 1);
}

} // namespace

namespace {

// Damage read as sectors before it shows: what holds no sector is not taken, and what was taken from
// it is taken back, so that the records around it are read as they were written.
struct Garbage {
    const char* what;
    // The function pointer takes no capture, so each case is a capture-free lambda.
    void (*write)(SectorBytes& file); // between record 2 and the records from 3 on
    // The times expected in read order after the open.
    std::vector<std::uint32_t> times;
    // The expected parameter count; a table taken from the damage must not add to it.
    std::int32_t params;
};

// All twelve: no record lost around the damage and none added from it.
const std::vector<std::uint32_t> k_all_times{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

class SectorFromDamage : public SectorReader, public testing::WithParamInterface<Garbage> {};

TEST_P(SectorFromDamage, IsNotTakenAndTheRecordsAroundItAreRead) {
    SectorBytes file;
    // Every case starts with the one-column table "a" and records 1 and 2, before the bytes it
    // writes.
    file.params({"a"}).record(1, {1}).record(2, {2});
    GetParam().write(file);
    open(file);

    EXPECT_THAT(times_of(storage), ElementsAreArray(GetParam().times));
    EXPECT_EQ(storage.param_count(), GetParam().params);
    EXPECT_THAT(storage.messages(), ElementsAre(k_damage_warning));
}

// Records 3 to 12 after the bytes the case writes.
void records_from_3(SectorBytes& file) {
    for (std::uint32_t time = 3; time <= 12; ++time) {
        file.record(time, {static_cast<float>(time)});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SectorFromDamage,
    testing::Values(
        Garbage{"recordLongerThanItsValues",
                [](SectorBytes& file) {
                    SectorBytes record;
                    record.record(99, {9});
                    // substr(3) drops the 3-byte header of a one-value record; four extra bytes
                    // make the sector longer than that record's values.
                    file.sector(1, record.bytes.substr(3) + "\x01\x02\x03\x04");
                    records_from_3(file);
                },
                k_all_times, 1},
        Garbage{"tableTheRecordsAfterDoNotFit",
                [](SectorBytes& file) {
                    // A two-column table that the one-value records after it do not fit: it is
                    // taken back, so records 3 to 12 are read under "a" and param_count stays 1.
                    file.params({"x", "y"});
                    records_from_3(file);
                },
                k_all_times, 1},
        Garbage{"outOfRangeRecordRightBeforeDamage",
                [](SectorBytes& file) {
                    // Record 99 has a value out of range and lies right before a kind 9 sector: it
                    // is taken back, since 99 is not among the expected times.
                    file.record(99, {3e20f}).sector(9, 2, "\x01\x02");
                    records_from_3(file);
                },
                k_all_times, 1},
        Garbage{"textWithoutItsEndOverRecordsBeforeDamage",
                [](SectorBytes& file) {
                    SectorBytes covered;
                    for (std::uint32_t time = 3; time <= 7; ++time) {
                        covered.record(time, {static_cast<float>(time)});
                    }
                    // A text header whose length covers records 3 to 7 but whose payload is empty,
                    // so those records sit inside the text's length; they must still be read as
                    // records.
                    file.sector(3, static_cast<std::int16_t>(covered.bytes.size()), "").raw(covered.bytes);
                    file.sector(9, 2, "\x01\x02");
                    for (std::uint32_t time = 8; time <= 12; ++time) {
                        file.record(time, {static_cast<float>(time)});
                    }
                },
                k_all_times, 1},
        Garbage{"remarkWhoseTextRunsPastIt",
                [](SectorBytes& file) {
                    // A remark sector of 12 bytes whose text has no closing zero within its
                    // length.
                    file.sector(4, std::string("\x01\x00\x00\x00\x00\x00\x00\x00text", 12));
                    records_from_3(file);
                },
                k_all_times, 1},
        Garbage{"compactRecordOfAnotherWidth",
                [](SectorBytes& file) {
                    // A compact record with two values against a one-column table.
                    file.compact(99, {1, 2});
                    records_from_3(file);
                },
                k_all_times, 1}),
    [](const auto& info) { return std::string(info.param.what); });

// The chain test that finds where sectors start: a header is not enough, the payload must have its
// kind's shape and lie inside the file.
TEST(SectorChain, CountsSectorsWhosePayloadsHaveTheirShape) {
    SectorBytes record;
    record.record(1, {1});
    // The payload of a one-value record, without its 3-byte header.
    const auto payload = record.bytes.substr(3);
    const struct {
        const char* what;
        std::string sector;
        std::int32_t expected;
    } cases[] = {
        {"record", record.bytes, 2},
        {"recordLongerThanItsValues", SectorBytes().sector(1, payload + "xxxx").bytes, 0},
        {"tableOf128", SectorBytes().sector(2, std::string(1, '\x80') + "xyz").bytes, 2},
        {"tableOf129", SectorBytes().sector(2, std::string(1, '\x81') + "xyz").bytes, 0},
        {"text", SectorBytes().text("a=1\r\n").bytes, 2},
        {"textWithoutItsEnd", SectorBytes().sector(3, "a=1\r\n").bytes, 0},
        {"textWithTwoEnds", SectorBytes().sector(3, std::string("a\0b\0", 4)).bytes, 0},
        {"remark", SectorBytes().remark(1, 2, "x").bytes, 2},
        {"remarkTextRunningPast", SectorBytes().sector(4, std::string(8, '\x01') + "x").bytes, 0},
        {"compact", SectorBytes().compact(1, {1}).bytes, 2},
        {"compactOfBrokenValue", SectorBytes().sector(5, "12345").bytes, 0},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        lib::io::InputMappedFile in;
        // Each case's sector is followed by one good record and written over the same file name.
        // An expected count of 2 means both sectors passed; 0 means the first sector already
        // failed.
        in.open(folder.write("chain.realtim", c.sector + record.bytes), false);
        EXPECT_EQ(sector::count_well_formed_sectors(in, 2), c.expected) << c.what;
    }

    // A payload that runs past the end of the file ends the chain; a chain that reaches the end exactly
    // and asks for more meets the end of the file.
    lib::io::InputMappedFile in;
    in.open(folder.write("cut.realtim", record.bytes + record.bytes.substr(0, 10)), false);
    // One whole record followed by the first 10 bytes of another: the chain stops at 1 without
    // throwing.
    EXPECT_EQ(sector::count_well_formed_sectors(in, 5), 1);
    in.close();
    in.open(folder.write("end.realtim", record.bytes), false);
    // A single record that reaches the end of the file exactly: asking for a chain of 2 meets the
    // end and throws runtime_error.
    EXPECT_THROW(sector::count_well_formed_sectors(in, 2), std::runtime_error);
}

} // namespace
