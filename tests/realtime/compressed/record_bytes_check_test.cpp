// Both compressed forms tell what their records will take once written before they make any, from
// the record and parameter counts of their headers alone, so that a file claiming more than may be
// unpacked is refused before it takes memory or disk.

#include "library/io/memory_streams.h"
#include "realtime/compressed/single_stream.h"
#include "realtime/compressed/split_files.h"
#include "tests/support/hollow_streams.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace {

constexpr std::int32_t k_records = 3000;
constexpr std::int32_t k_params = 128;
// Record sectors of 3 + 18 + 4 * 128 bytes.
constexpr std::uint64_t k_record_bytes = k_records * (3 + 18 + 4 * k_params);

// Loads one form through `load`, with a check that notes what it is told and refuses or allows it.
using Load = std::function<void(FileStorage&, const RecordBytesCheck&)>;

struct Form {
    const char* what;
    Load whole;   // the whole file
    Load headers; // the file cut off right after its record count
};

// folder ends with a slash.
std::vector<Form> forms(const std::string& folder) {
    const auto from_memory = [](std::string bytes) {
        return [bytes](FileStorage& storage, const RecordBytesCheck& check) {
            lib::io::BinaryMemoryInputStream in;
            in.assign(bytes.data(), static_cast<std::int32_t>(bytes.size()));
            load_after_decompressing(storage, in, check);
        };
    };
    const auto single = test_support::hollow_single_stream(k_records, k_params);
    // The columns: five plane columns of 17 bytes per record, then 40 bytes per parameter.
    const auto single_headers = single.substr(0, single.size() - (5 * 4 + 17 * k_records) - 40 * k_params);

    const auto split_base = folder + "x.realtim";
    const auto split_headers_base = folder + "cut.realtim";
    for (const auto& piece : test_support::hollow_split_pieces(k_records, k_params)) {
        write_file(split_base + piece.suffix, piece.bytes);
        // Cut after the record count of the values piece, and without the time piece behind it.
        if (piece.suffix == ".params")
            write_file(split_headers_base + piece.suffix, piece.bytes);
        if (piece.suffix == ".values")
            write_file(split_headers_base + piece.suffix, piece.bytes.substr(0, 4));
    }
    const auto from_files = [](std::string base) {
        return [base](FileStorage& storage, const RecordBytesCheck& check) {
            load_split_files(storage, base, check);
        };
    };
    return {
        {"single stream", from_memory(single), from_memory(single_headers)},
        {"split files", from_files(split_base), from_files(split_headers_base)},
    };
}

TEST(RecordBytesCheck, IsAskedFromTheHeadersBeforeAnyRecordIsMade) {
    TempFolder folder;
    for (const auto& form : forms(folder.path())) {
        SCOPED_TRACE(form.what);
        std::optional<std::uint64_t> told;
        const auto refuse = [&](std::uint64_t bytes) {
            told = bytes;
            throw std::runtime_error("refused");
        };
        FileStorage refused;
        try {
            form.headers(refused, refuse);
            ADD_FAILURE() << "the claim was not refused";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "refused");
        }
        EXPECT_EQ(told, k_record_bytes);
        EXPECT_EQ(refused.record_count(), 0);

        told.reset();
        FileStorage allowed;
        form.whole(allowed, [&](std::uint64_t bytes) { told = bytes; });
        EXPECT_EQ(told, k_record_bytes);
        EXPECT_EQ(allowed.record_count(), k_records);
        EXPECT_EQ(allowed.param_count(), k_params);
    }
}

} // namespace
