#include "library/io/memory_streams.h"
#include "library/io/os_file.h"
#include "realtime/sector_file_append.h"
#include "tests/support/temp_folder.h"
#include "viewer/model/realtime_document.h"
#include "viewer/model/sector_follower.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t k_start = 1796198400;
// A record sector of the two parameters below: header, record head, two values.
constexpr std::int64_t k_record_size = 3 + 18 + 2 * 4;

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
        const auto record = document.record(i);
        records.push_back({record.fields.time, record.values});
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

// The bytes of the well's file once records at the times inserted have gone in at their place in
// time, as writing the whole well in time order gives them.
std::string bytes_with(const WellFile& well, std::vector<std::uint32_t> inserted) {
    FileStorage merged;
    for (std::int32_t p = 0; p < well.storage.param_count(); ++p)
        merged.add_param(well.storage.param(p));
    std::sort(inserted.begin(), inserted.end());
    auto next = inserted.begin();
    const auto add_inserted_before = [&](std::uint32_t time) {
        for (; next != inserted.end() && *next < time; ++next) {
            FileStorageItem fields;
            fields.time = *next;
            const auto at = merged.add_record(fields);
            merged.values(at)[0] = -1.0f;
        }
    };
    for (std::int32_t r = 0; r < well.storage.record_count(); ++r) {
        const auto& record = *well.storage.record(r);
        add_inserted_before(record.time);
        const auto at = merged.add_record(record);
        std::copy(record.values.begin(), record.values.end(), merged.values(at).begin());
    }
    add_inserted_before(0xFFFFFFFF);
    merged.text_values.set_text(well.storage.text_values.text());
    lib::io::BinaryMemoryOutputStream out(1 << 16);
    merged.write(out);
    return {out.data(), out.size()};
}

// Lays bytes over the file in place from the first byte that differs on (the same inode, as a rewrite
// under the append journal leaves it) and ends the file after them, through fd when given.
void write_in_place(const std::string& path, const std::string& bytes, int fd = -1) {
    const auto old = read_file(path);
    const auto from = static_cast<std::size_t>(
        std::mismatch(old.begin(), old.end(), bytes.begin(), bytes.end()).second - bytes.begin());
    const int own = fd < 0 ? ::open(path.c_str(), O_WRONLY) : -1;
    ASSERT_EQ(pwrite(fd < 0 ? own : fd, bytes.data() + from, bytes.size() - from, static_cast<off_t>(from)),
              static_cast<ssize_t>(bytes.size() - from));
    ASSERT_EQ(ftruncate(fd < 0 ? own : fd, static_cast<off_t>(bytes.size())), 0);
    if (own >= 0)
        close(own);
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
        // The last record held, to see it in its place, then the new records and the texts after
        // them, once, and nothing before them.
        const auto size = static_cast<std::int64_t>(std::filesystem::file_size(well.path));
        EXPECT_EQ(follower.bytes_read() - before, size - old_records_end + k_record_size);
    }
}

TEST(SectorFollower, RecordsPutInBeforeTheNewestAreNeverTakenForNewOnes) {
    const auto t = [](std::uint32_t record) { return k_start + 5 * record; };
    struct Case {
        const char* name;
        std::vector<std::uint32_t> inserted;
        SectorFollower::Change change;
    };
    using C = SectorFollower::Change;
    // The well holds 45 records (t(0) .. t(44)) when the records go in, the follower its last.
    const std::vector<Case> cases = {
        {"before the newest", {t(44) - 2}, C::rewritten},
        {"in the middle", {t(20) + 2}, C::rewritten},
        {"before the first", {t(0) - 5}, C::rewritten},
        {"before the newest and after it", {t(30) + 2, t(45), t(46)}, C::rewritten},
        {"after the newest only", {t(45), t(46)}, C::grown},
    };
    for (const auto& [name, inserted, change] : cases) {
        SCOPED_TRACE(name);
        TempFolder folder;
        WellFile well(folder / "1.realtim");
        RealtimeDocument document(well.path);
        SectorFollower follower(well.path);
        well.merge_appending(5);
        ASSERT_EQ(follower.look(), SectorFollower::Change::grown);
        ASSERT_TRUE(document.append(follower.reader(), follower.first_new()));

        write_in_place(well.path, bytes_with(well, inserted));
        ASSERT_EQ(follower.look(), change);
        if (change == C::grown) {
            ASSERT_TRUE(document.append(follower.reader(), follower.first_new()));
            expect_as_read_whole(document, well.path);
        }
    }
}

TEST(SectorFollower, ATimeChangedAloneIsNoRewrite) {
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> cases = {
        {"time set on",
         [](const std::string& path) {
             const timespec times[2] = {{0, UTIME_OMIT}, {k_start, 0}};
             ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         }},
        {"the same bytes written again",
         [](const std::string& path) {
             const auto bytes = read_file(path);
             usleep(20'000); // past the file system's clock tick, so that the time changes
             const int fd = ::open(path.c_str(), O_WRONLY);
             ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
             close(fd);
         }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        TempFolder folder;
        WellFile well(folder / "1.realtim");
        SectorFollower follower(well.path);
        const auto before = follower.bytes_read();
        change(well.path);
        EXPECT_EQ(follower.look(), SectorFollower::Change::none);
        EXPECT_EQ(follower.look(), SectorFollower::Change::none);
        // The last record and the texts, once: its committed contents are what tells.
        const auto texts = static_cast<std::int64_t>(std::filesystem::file_size(well.path)) -
                           *records_end_after(well.path, well.storage.record_count());
        EXPECT_EQ(follower.bytes_read() - before, k_record_size + texts);
    }
}

TEST(SectorFollower, AnAppendUnderWayIsWaitedForAndReadOnce) {
    TempFolder folder;
    WellFile well(folder / "1.realtim");
    RealtimeDocument document(well.path);
    SectorFollower follower(well.path);
    const auto old_size = static_cast<std::int64_t>(std::filesystem::file_size(well.path));
    const auto before = follower.bytes_read();
    well.add(3);
    well.storage.text_values.set("last", "43");
    const auto appended = bytes_with(well, {});
    {
        // The merge holds the file's exclusive lock while it writes: the new records first, over the
        // old texts, the file not yet grown.
        lib::io::OSFile merge;
        merge.open(well.path, lib::io::OpenMode::append, true);
        write_in_place(well.path, appended.substr(0, static_cast<std::size_t>(old_size)), merge.handle());
        ASSERT_EQ(std::filesystem::file_size(well.path), static_cast<std::uintmax_t>(old_size));
        EXPECT_EQ(follower.look(), SectorFollower::Change::none);
        EXPECT_EQ(follower.bytes_read(), before); // nothing read of a file being written
        write_in_place(well.path, appended, merge.handle());
    }
    ASSERT_EQ(follower.look(), SectorFollower::Change::grown);
    ASSERT_TRUE(document.append(follower.reader(), follower.first_new()));
    expect_as_read_whole(document, well.path);
    const auto size = static_cast<std::int64_t>(appended.size());
    const auto texts = size - *records_end_after(well.path, 43);
    EXPECT_LE(follower.bytes_read() - before, 2 * (size - old_size) + texts);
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
