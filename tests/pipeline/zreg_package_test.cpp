// The job's unpacking of rzip packages: ".newcompr1" entries become realtime files, the others
// go through the container's folder writer (tested with the container).

#include "pipeline/zreg_package.h"
#include "realtime/file_storage.h"
#include "tests/codecs/rzip/rzip_fixture.h"

#include <gmock/gmock.h>

using test_support::newcompr1_entry;
using test_support::RzipEntry;
using test_support::RzipKind;
using test_support::ValueCoding;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Routes the fixture's packages through unpack_zreg, writing into the fixture's output folder.
class Newcompr1 : public RzipFixture {
protected:
    void unpack(rzip::Decompression& package) override { unpack_zreg(package, out()); }
};

// The realtime file unpacked at path holds the records and values of columns.
void expect_realtime_file(const std::string& path, const test_support::RealtimeColumns& columns) {
    // Opens the unpacked file and compares its counts, each record's time and each value with the
    // columns they were built from.
    FileStorage storage;
    ASSERT_TRUE(storage.open(path));
    ASSERT_EQ(static_cast<std::size_t>(storage.record_count()), columns.record_count());
    ASSERT_EQ(static_cast<std::size_t>(storage.param_count()), columns.params.size());
    for (std::int32_t r = 0; r < storage.record_count(); ++r) {
        EXPECT_EQ(storage.record(r)->time, columns.time[r]) << r;
        for (std::int32_t p = 0; p < storage.param_count(); ++p)
            EXPECT_EQ(storage.values(r)[p], columns.values[p][r]) << r << " " << p;
    }
}

TEST_F(Newcompr1, EntryBecomesRealtimeFileWithoutSuffix) {
    const auto columns = test_support::sample_columns(300, 4);
    // A plain entry beside the realtime one is written too, in entry order.
    extract({newcompr1_entry("a.realtim", columns), {"inpgti.ini", "[MAIN]\n"}});
    EXPECT_THAT(written(), ElementsAre("a.realtim", "inpgti.ini"));
    expect_realtime_file(out() + "a.realtim", columns);
}

TEST_F(Newcompr1, OldFormatKindIsDecodedNotExpanded) {
    const auto columns = test_support::sample_columns(20, 2);
    RzipEntry entry = newcompr1_entry("b.realdep", columns);
    entry.kind = RzipKind::old_format;
    // Even an entry of the old-format kind whose name ends in ".newcompr1" must lose that suffix
    // and be decoded.
    entry.name += ".newcompr1";
    extract({entry}, 0);
    EXPECT_THAT(written(), ElementsAre("b.realdep"));
    expect_realtime_file(out() + "b.realdep", columns);
}

TEST_F(Newcompr1, DamagedFormWritesNothing) {
    std::string form = test_support::single_stream(test_support::sample_columns(50, 3));
    // A damaged first byte makes decoding throw FileStorageException, and no output file may be
    // left behind.
    form[0] = 'c';
    EXPECT_THROW(extract({{"a.realtim", form, RzipKind::newcompr1}}), FileStorageException);
    EXPECT_THAT(written(), IsEmpty());
}

TEST_F(Newcompr1, UpperCaseSuffixIsPlainFile) {
    // Only the lower-case suffix is recognized, so this entry is copied byte for byte under its
    // own name.
    extract({{"a.realtim.NEWCOMPR1", "not decoded"}});
    EXPECT_THAT(written(), ElementsAre("a.realtim.NEWCOMPR1"));
    EXPECT_EQ(read_file(out() + "a.realtim.NEWCOMPR1"), "not decoded");
}

} // namespace
