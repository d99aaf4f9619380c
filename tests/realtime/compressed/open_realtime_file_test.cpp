/*
 * Checks open_realtime_file, which picks a reader from a file's name or header and returns the
 * storage, the file's index kind and any warnings. A damaged file keeps the records read before
 * the damage and says what happened in warnings. A file that cannot be read throws a
 * FileStorageException whose message holds its path.
 */
#include "realtime/compressed/open_realtime_file.h"
#include "tests/realtime/sector_bytes.h"
#include "tests/support/realtime_columns.h"
#include "tests/support/single_stream_writer.h"
#include "tests/support/split_writer.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::HasSubstr;

TEST(OpenRealtimeFile, EveryFormByItsNameOrHeader) {
    TempFolder folder;
    const auto columns = test_support::sample_columns(50, 3);
    test_support::write_single_stream_file(folder / "a.realdep.compr1", columns);
    test_support::write_single_stream_file(folder / "b.newcompr1", columns);
    test_support::write_split_files(folder / "c.reallag", columns);
    const struct {
        std::string name;
        // The index kind follows the name: ".realdep" gives depth, ".reallag" gives lag_depth, and
        // "b.newcompr1" gives time. Split files open from either their base name or their
        // ".values" piece.
        IndexKind index;
    } cases[] = {{"a.realdep.compr1", IndexKind::depth},
                 {"b.newcompr1", IndexKind::time},
                 {"c.reallag", IndexKind::lag_depth},
                 {"c.reallag.values", IndexKind::lag_depth}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto opened = open_realtime_file(folder / c.name);
        EXPECT_EQ(opened.index, c.index);
        EXPECT_EQ(opened.storage->record_count(), 50);
        EXPECT_EQ(opened.storage->param_count(), 3);
        EXPECT_EQ(opened.storage->record(49)->time, columns.time[49]);
        EXPECT_TRUE(opened.warnings.empty());
    }
}

TEST(OpenRealtimeFile, DamagedFileKeepsWhatWasReadWithWarnings) {
    SectorBytes bytes;
    // A one-column file: a record at time 100, then a kind-9 sector, then seven records at times
    // 101 to 107.
    bytes.params({"a"}).record(100, {1.0f}).sector(9, std::string(4, '\0'));
    for (std::uint32_t t = 101; t < 108; ++t)
        bytes.record(t, {2.0f});
    bytes.record(200, {3.0f, 4.0f}); // a gap: two values for one column
    TempFolder folder;
    const auto cut =
        folder.write("cut.realtim", bytes.bytes + std::string("\x01\x40", 2)); // a header cut short
    const auto damaged = folder.write("damaged.realtim", bytes.bytes);

    const auto opened = open_realtime_file(damaged);
    // The eight readable records are the one at 100 and the seven at 101 to 107. The record at 200
    // is not counted.
    EXPECT_EQ(opened.storage->record_count(), 8);
    ASSERT_EQ(opened.warnings.size(), 3u);
    EXPECT_THAT(opened.warnings[0], HasSubstr("пропуски"));
    EXPECT_THAT(opened.warnings[1], HasSubstr("повреждён"));
    EXPECT_EQ(opened.warnings[2],
              "Прочитано записей: 8, пропущено повреждённых байт: 7"); // the kind-9 sector

    const auto truncated = open_realtime_file(cut);
    // Two bytes of an unfinished header after the same bytes leave the same eight records, with
    // the last warning saying reading stopped.
    EXPECT_EQ(truncated.storage->record_count(), 8);
    ASSERT_FALSE(truncated.warnings.empty());
    EXPECT_THAT(truncated.warnings.back(), HasSubstr("Чтение прервано"));
}

TEST(OpenRealtimeFile, UnreadableFilesNameThemselves) {
    TempFolder folder;
    // A missing file, an unknown extension, a .tim of 145 zero bytes and a .compr1 with a bad
    // header must each throw an exception naming the path.
    const auto cases = {folder / "missing.realtim", folder.write("notes.txt", "x"),
                        folder.write("old.tim", std::string(145, '\0')),
                        folder.write("bad.compr1", std::string("CREGFILE\0\2\0\0\0", 13))};
    for (const auto& path : cases) {
        SCOPED_TRACE(path);
        try {
            open_realtime_file(path);
            ADD_FAILURE() << "no error";
        } catch (const FileStorageException& error) {
            EXPECT_THAT(error.what(), HasSubstr(path));
        }
    }
}

} // namespace
