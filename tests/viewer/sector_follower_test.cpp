#include "realtime/sector_file_append.h"
#include "tests/support/temp_folder.h"
#include "viewer/model/realtime_document.h"
#include "viewer/model/sector_follower.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

constexpr std::uint32_t k_start = 1796198400;

// A well file as the merge keeps it: one table, records every 5 s, the texts.
struct WellFile {
    explicit WellFile(std::string path) : path(std::move(path)) {
        storage.add_param({{"", "", ""}, "a", 0.0f, 100.0f});
        storage.add_param({{"", "", ""}, "b", 0.0f, 100.0f});
        add(40);
        storage.text_values.set("well", "1");
        storage.write_file(this->path);
    }
    void add(int count) {
        for (int i = 0; i < count; ++i) {
            FileStorageItem fields;
            fields.time = k_start + 5 * static_cast<std::uint32_t>(storage.record_count());
            const auto at = storage.add_record(fields);
            storage.values(at)[0] = static_cast<float>(at);
            storage.values(at)[1] = static_cast<float>(at) / 2;
        }
    }
    // What the merge does with new records of the same parameters: appends them in place.
    void merge_appending(int count) {
        const auto held = storage.record_count();
        add(count);
        storage.text_values.set("last", std::to_string(storage.record_count()));
        append_records(path, *records_end_after(path, held), storage, held);
    }
    std::string path;
    FileStorage storage;
};

std::vector<std::pair<std::uint32_t, std::vector<float>>> records_of(const RealtimeDocument& document) {
    std::vector<std::pair<std::uint32_t, std::vector<float>>> records;
    for (std::int32_t i = 0; i < document.size(); ++i) {
        const auto& record = *document.storage().record(document.record_at(i));
        records.push_back({record.time, {record.values.begin(), record.values.end()}});
    }
    return records;
}

// The followed document holds exactly what reading the file whole gives.
void expect_as_read_whole(const RealtimeDocument& followed, const std::string& path) {
    const RealtimeDocument whole(path);
    EXPECT_EQ(records_of(followed), records_of(whole));
    EXPECT_EQ(followed.storage().text_values.text(), whole.storage().text_values.text());
    for (std::int32_t p = 0; p < whole.storage().param_count(); ++p) {
        EXPECT_EQ(followed.stats()[p].count, whole.stats()[p].count);
        EXPECT_EQ(followed.stats()[p].maximum, whole.stats()[p].maximum);
    }
}

TEST(SectorFollower, AppendsOfAMergeAreReadOnceWithTheirTexts) {
    TempFolder folder;
    WellFile well(folder / "1.realtim");
    RealtimeDocument document(well.path);
    SectorFollower follower(well.path);
    EXPECT_EQ(follower.look(), SectorFollower::Change::none);
    for (const int count : {1, 300, 7}) {
        SCOPED_TRACE(count);
        const auto before = follower.bytes_read();
        const auto old_records_end = *records_end_after(well.path, well.storage.record_count());
        well.merge_appending(count);
        ASSERT_EQ(follower.look(), SectorFollower::Change::grown);
        ASSERT_TRUE(document.append(follower.reader(), follower.first_new()));
        expect_as_read_whole(document, well.path);
        EXPECT_EQ(follower.look(), SectorFollower::Change::none);
        // The new records and the texts after them, once, and nothing before them.
        const auto size = static_cast<std::int64_t>(std::filesystem::file_size(well.path));
        EXPECT_EQ(follower.bytes_read() - before, size - old_records_end);
    }
}

TEST(SectorFollower, AnythingButAnAppendAsksForAWholeRead) {
    struct Case {
        const char* name;
        std::function<void(WellFile&)> change;
        std::vector<SectorFollower::Change> looks;
    };
    using C = SectorFollower::Change;
    const std::vector<Case> cases = {
        {"rewritten whole", [](WellFile& w) { w.add(3), w.storage.write_file(w.path); }, {C::rewritten}},
        {"a new parameter",
         [](WellFile& w) {
             w.storage.add_param({{"", "", ""}, "c", 0.0f, 1.0f});
             w.add(3);
             w.storage.write_file(w.path);
         },
         {C::rewritten}},
        {"another file put in its place",
         [](WellFile& w) {
             WellFile other(w.path + ".new");
             std::filesystem::rename(other.path, w.path);
         },
         {C::rewritten}},
        {"cut short", [](WellFile& w) { std::filesystem::resize_file(w.path, 200); }, {C::rewritten}},
        {"grown by bytes that are no sectors",
         [](WellFile& w) { std::ofstream(w.path, std::ios::app) << std::string(50, '\x7f'); },
         {C::none, C::none, C::rewritten}},
    };
    for (const auto& [name, change, looks] : cases) {
        SCOPED_TRACE(name);
        TempFolder folder;
        WellFile well(folder / "1.realtim");
        SectorFollower follower(well.path);
        change(well);
        for (const auto expected : looks)
            EXPECT_EQ(follower.look(), expected);
    }
}

TEST(SectorFollower, DocumentRefusesRecordsThatDoNotContinueIt) {
    TempFolder folder;
    WellFile well(folder / "1.realtim");
    RealtimeDocument document(well.path);
    FileStorage earlier;
    earlier.add_param({{"", "", ""}, "A", 0.0f, 100.0f});
    FileStorageItem fields;
    fields.time = k_start; // before the newest held
    earlier.add_record(fields);
    EXPECT_FALSE(document.append(earlier, 0));
    FileStorage unknown;
    unknown.add_param({{"", "", ""}, "z", 0.0f, 100.0f});
    fields.time = k_start + 1000;
    unknown.add_record(fields);
    EXPECT_FALSE(document.append(unknown, 0));
    EXPECT_EQ(document.size(), 40);
}

} // namespace
