/*
 * Checks plain_old_records, which turns an old record file into plain records of
 * old_records::k_plain_size bytes each, or gives nullopt when the contents fit neither layout.
 * Interleaved input is made by byte_planes from plain records. Packed input is made by
 * packed_old_file from the divisors, the packed records and a count. Each output record is
 * compared with its input record: the leading and trailing bytes must be copied unchanged, and
 * each 16-bit sample must become a float divided by its column's divisor.
 */
#include "pipeline/old_record_files.h"

#include "tests/support/old_record_writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using test_support::byte_planes;
using test_support::packed_old_file;

// Distinct bytes, so a record or byte taken from the wrong place shows.
std::string plain_records(std::size_t count) {
    std::string records;
    for (std::size_t i = 0; i < count * old_records::k_plain_size; ++i)
        records += static_cast<char>(i * 7 + i / 145);
    return records;
}

// Appends the value's bytes in native order, as packed_record lays out its fields.
template <class T> void put(std::string& bytes, T value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// memcpy reads a float at any offset without an unaligned or aliased access.
float float_at(const std::string& bytes, std::size_t offset) {
    float value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Column d is divided by d + 1, except for columns 0 and 2.
std::array<std::int16_t, 32> divisors() {
    std::array<std::int16_t, 32> result{};
    for (std::size_t d = 0; d < result.size(); ++d)
        result[d] = static_cast<std::int16_t>(d + 1);
    result[0] = 0; // a column the station did not scale: it becomes 0.0
    // A negative divisor checks that the sign carries through: record 0, column 2 has sample 201,
    // which becomes 201 / -4 = -50.25.
    result[2] = -4;
    return result;
}

// One packed record r: a byte, three 32-bit values, 32 samples, a 32-bit value.
std::string packed_record(std::uint32_t r) {
    // A packed record is 1 + 3 * 4 + 32 * 2 + 4 = 81 bytes; its plain form is 13 + 32 * 4 + 4 =
    // 145 bytes.
    std::string record(1, static_cast<char>(0x40 + r));
    put(record, 1000 + r);
    put(record, 2000 + r);
    put(record, 3000 + r);
    // Samples depend on both column and record, e.g. record 1, column 5 holds 100 * 5 + 3 + 1 =
    // 504.
    for (std::uint16_t d = 0; d < 32; ++d)
        put(record, static_cast<std::uint16_t>(100 * d + 3 * r + 1));
    put(record, 0xDEADBEEF - r);
    return record;
}

TEST(OldRecordFiles, InterleavedRecordsAreRegrouped) {
    const auto records = plain_records(3);
    // Taking plain records apart into byte planes and regrouping them must give back the very same
    // bytes.
    EXPECT_EQ(plain_old_records(byte_planes(records, old_records::k_plain_size)), records);
}

TEST(OldRecordFiles, PackedRecordsBecomePlainWithScaledSamples) {
    const std::uint32_t count = 3;
    std::string packed;
    for (std::uint32_t r = 0; r < count; ++r)
        packed += packed_record(r);
    // Bytes beyond the records are ignored.
    const auto result = plain_old_records(packed_old_file(divisors(), packed, count) + "tail");
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->size(), count * old_records::k_plain_size);
    for (std::uint32_t r = 0; r < count; ++r) {
        SCOPED_TRACE(r);
        const std::string in = packed_record(r);
        const std::string out = result->substr(r * old_records::k_plain_size, old_records::k_plain_size);
        // Bytes 0 to 12, the leading byte and the three 32-bit values, pass through unchanged.
        EXPECT_EQ(out.substr(0, 13), in.substr(0, 13));
        // The last 32-bit value sits at packed offset 77 and lands at plain offset 141, after the
        // 128 bytes of floats that start at 13.
        EXPECT_EQ(out.substr(141), in.substr(77));
        // Column 0 has divisor 0, so it becomes 0.0 whatever its sample.
        EXPECT_EQ(float_at(out, 13), 0.0f);
        for (std::size_t d = 1; d < 32; ++d) {
            const double sample = 100.0 * d + 3 * r + 1;
            // For example, r = 2 and d = 3 give sample 307 / 4 = 76.75, read at offset 13 + 12 =
            // 25.
            EXPECT_EQ(float_at(out, 13 + 4 * d), static_cast<float>(sample / divisors()[d])) << d;
        }
    }
}

// Every case must give nullopt: a count that disagrees with the packed length either way, a
// negative count, empty contents, and 30 bytes, which is too short for a packed header and not a
// multiple of 145.
TEST(OldRecordFiles, ContentsInNeitherLayoutStayAsTheyAre) {
    const std::string packed = packed_record(0) + packed_record(1);
    const struct {
        const char* name;
        std::string contents;
    } cases[] = {
        {"empty", ""},
        {"count above the length", packed_old_file(divisors(), packed, 3)},
        {"count below the length", packed_old_file(divisors(), packed, 1)},
        {"negative count", packed_old_file(divisors(), packed, -2)},
        {"shorter than the packed header", std::string(30, 'x')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plain_old_records(c.contents), std::nullopt) << c.name;
}

// 145 x 81 bytes fit both layouts; the count at offset 64 decides, and 144 is the count that
// agrees with the length.
TEST(OldRecordFiles, LengthOfBothLayoutsIsDecidedByTheCount) {
    // 81 plain records make 11745 bytes.
    std::string contents = plain_records(81);
    ASSERT_EQ(contents.size(), 145u * 81u);
    // With a 68-byte header, 144 packed records take 68 + 144 * 81 = 11732 bytes, leaving 13
    // bytes, less than one record. A count of 145 would need 11813 bytes.
    const std::int32_t agreeing = 144;
    // The count is written in native order at offset 64, over bytes of the plain records.
    std::memcpy(contents.data() + 64, &agreeing, 4);
    const auto packed = plain_old_records(contents);
    ASSERT_TRUE(packed.has_value());
    EXPECT_EQ(packed->size(), 144u * old_records::k_plain_size);

    // A count the length cannot hold makes the same bytes read as interleaved, so regrouping them
    // back into planes must give the contents unchanged.
    const std::int32_t other = 145;
    std::memcpy(contents.data() + 64, &other, 4);
    const auto interleaved = plain_old_records(contents);
    ASSERT_TRUE(interleaved.has_value());
    EXPECT_EQ(byte_planes(*interleaved, old_records::k_plain_size), contents);
}

// 68 + 81 x 137 bytes is also 77 x 145: a packed file of that length was taken as interleaved and
// decoded into scrambled records.
TEST(OldRecordFiles, PackedFileOfAWholeNumberOfPlainRecordsStaysPacked) {
    // 68 + 137 * 81 = 11165 = 77 * 145, a length that is a whole number of plain records.
    const std::uint32_t count = 137;
    std::string packed;
    for (std::uint32_t r = 0; r < count; ++r)
        packed += packed_record(r);
    const auto contents = packed_old_file(divisors(), packed, count);
    ASSERT_EQ(contents.size() % old_records::k_plain_size, 0u);
    const auto result = plain_old_records(contents);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->size(), count * old_records::k_plain_size);
    // Checking the first and last records shows that every record was read at packed offsets, not
    // regrouped as planes.
    for (std::uint32_t r : {0u, 136u}) {
        const std::string out = result->substr(r * old_records::k_plain_size, old_records::k_plain_size);
        EXPECT_EQ(out.substr(0, 13), packed_record(r).substr(0, 13)) << r;
        EXPECT_EQ(out.substr(141), packed_record(r).substr(77)) << r;
    }
}

} // namespace
