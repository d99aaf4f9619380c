/*
 * Tests SectorFollower, which watches a well file and reports through look() whether the file is
 * unchanged, has grown by appended records, has had records put in among those held, or was
 * rewritten some other way. It also tests how a RealtimeDocument takes those records, through
 * append for growth or read_changed then take_changed for an insertion. WellFile writes a
 * two-parameter well and appends as the merge does. bytes_with builds the bytes the file would
 * have with records put in by time, and write_in_place lays them over the file without replacing
 * it. Each test compares the followed document with one read whole from the path. Bounds on
 * bytes_read check that new records are read once and the rest not again.
 */
#include "library/io/memory_streams.h"
#include "library/io/os_file.h"
#include "realtime/sector_file_append.h"
#include "tests/support/temp_folder.h"
#include "viewer/model/min_max_pyramid.h"
#include "viewer/model/realtime_document.h"
#include "viewer/model/sector_follower.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Base time of the well's first record; record n falls at k_start + 5n.
constexpr std::uint32_t k_start = 1796198400;
// A record sector of the two parameters below: header, record head, two values.
constexpr std::int64_t k_record_size = 3 + 18 + 2 * 4;

// A well file as the merge keeps it: one table, records every 5 s, the texts.
struct WellFile {
    // Writes 40 records and the text "well" at once. Tests count on these 40, as in the sizes 40
    // and 43 below.
    explicit WellFile(std::string path) : path(std::move(path)) {
        storage.add_param({{"", "", ""}, "a", 0.0f, 100.0f});
        storage.add_param({{"", "", ""}, "b", 0.0f, 100.0f});
        add(40);
        storage.text_values.set("well", "1");
        storage.write_file(this->path);
    }
    // Each new record's time is 5 s past the last index, so times strictly increase. Parameter a
    // is the record's index and b half of it.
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
        // Count before adding, which is where the appended records start.
        const auto held = storage.record_count();
        add(count);
        // The "last" text changes with each merge, so the texts after the records differ every
        // time.
        storage.text_values.set("last", std::to_string(storage.record_count()));
        // records_end_after gives where the held records end in the file; append_records writes
        // the records from held on at that place.
        append_records(path, *records_end_after(path, held), storage, held);
    }
    std::string path;
    FileStorage storage;
};

// Times and values of every record, so two documents can be compared in one EXPECT_EQ.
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
    ASSERT_EQ(followed.size(), whole.size());
    for (std::int32_t i = 0; i < whole.size(); ++i)
        ASSERT_EQ(followed.key(i), whole.key(i)) << i;
    EXPECT_EQ(followed.storage().text_values.text(), whole.storage().text_values.text());
    for (std::int32_t p = 0; p < whole.storage().param_count(); ++p) {
        EXPECT_EQ(followed.stats()[p].count, whole.stats()[p].count);
        EXPECT_EQ(followed.stats()[p].minimum, whole.stats()[p].minimum);
        EXPECT_EQ(followed.stats()[p].maximum, whole.stats()[p].maximum);
    }
}

// The bytes of the well's file once records at the times inserted have gone in at their place in
// time, as writing the whole well in time order gives them.
std::string bytes_with(const WellFile& well, std::vector<std::uint32_t> inserted) {
    // Same parameters as the well, in the same order.
    FileStorage merged;
    for (std::int32_t p = 0; p < well.storage.param_count(); ++p)
        merged.add_param(well.storage.param(p));
    // Sorted so that one forward iterator can place every inserted time.
    std::sort(inserted.begin(), inserted.end());
    auto next = inserted.begin();
    // Adds each inserted time earlier than time, with parameter a set to -1 to mark it. An
    // inserted time equal to an existing one goes after that record.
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
    // Flushes the inserted times later than the last record.
    add_inserted_before(0xFFFFFFFF);
    // The texts are carried over whole, including any set since the file was last written.
    merged.text_values.set_text(well.storage.text_values.text());
    // Written to memory so write_in_place can compare the new bytes with the file's.
    lib::io::BinaryMemoryOutputStream out(1 << 16);
    merged.write(out);
    return {out.data(), out.size()};
}

// Lays bytes over the file in place from the first byte that differs on (the same inode, as a rewrite
// under the append journal leaves it) and ends the file after them, through fd when given.
void write_in_place(const std::string& path, const std::string& bytes, int fd = -1) {
    const auto old = read_file(path);
    // Offset of the first differing byte. When one side is a prefix of the other, this is the
    // length of the shorter one.
    const auto from = static_cast<std::size_t>(
        std::mismatch(old.begin(), old.end(), bytes.begin(), bytes.end()).second - bytes.begin());
    // Opens the file itself only when no handle is passed, and closes only what it opened.
    const int own = fd < 0 ? ::open(path.c_str(), O_WRONLY) : -1;
    ASSERT_EQ(pwrite(fd < 0 ? own : fd, bytes.data() + from, bytes.size() - from, static_cast<off_t>(from)),
              static_cast<ssize_t>(bytes.size() - from));
    // Cuts off any old bytes past the new length. The file keeps its inode, as no new file
    // replaces it.
    ASSERT_EQ(ftruncate(fd < 0 ? own : fd, static_cast<off_t>(bytes.size())), 0);
    if (own >= 0)
        close(own);
}

// Three merges in a row, of 1, 300 and 7 records, each followed by one look.
TEST(SectorFollower, AppendsOfAMergeAreReadOnceWithTheirTexts) {
    TempFolder folder;
    WellFile well(folder / "1.realtim");
    RealtimeDocument document(well.path);
    SectorFollower follower(well.path);
    // Nothing has changed right after the follower starts.
    EXPECT_EQ(follower.look(), SectorFollower::Change::none);
    for (const int count : {1, 300, 7}) {
        SCOPED_TRACE(count);
        const auto before = follower.bytes_read();
        // Where the records end before this merge, the start of what the follower should read.
        const auto old_records_end = *records_end_after(well.path, well.storage.record_count());
        well.merge_appending(count);
        ASSERT_EQ(follower.look(), SectorFollower::Change::grown);
        // The follower's reader holds the new records from first_new on, which the document
        // appends.
        ASSERT_TRUE(document.append(follower.reader(), follower.first_new()));
        expect_as_read_whole(document, well.path);
        // A second look after taking the growth reports nothing.
        EXPECT_EQ(follower.look(), SectorFollower::Change::none);
        // The last record held, to see it in its place, then the new records and the texts after
        // them, once, and nothing before them.
        const auto size = static_cast<std::int64_t>(std::filesystem::file_size(well.path));
        EXPECT_EQ(follower.bytes_read() - before, size - old_records_end + k_record_size);
    }
}

// Inserts records in place at various times and checks the follower tells insertions from appends.
// It also checks which insertions the document can take without reading the whole file.
TEST(SectorFollower, RecordsPutInBeforeTheNewestAreNeverTakenForNewOnes) {
    // Time of record index n in the well.
    const auto t = [](std::uint32_t record) { return k_start + 5 * record; };
    struct Case {
        const char* name;
        std::vector<std::uint32_t> inserted;
        SectorFollower::Change change;
        bool read_from_start; // the whole file read anew
    };
    using C = SectorFollower::Change;
    // The well holds 245 records (t(0) .. t(244)) when the records go in, the follower its last.
    const std::vector<Case> cases = {
        {"before the newest", {t(244) - 2}, C::inserted, false},
        {"in the middle", {t(120) + 2}, C::inserted, false},
        {"before the first", {t(0) - 5}, C::inserted, true},
        {"among the first", {t(3) + 1}, C::inserted, true},
        {"before the newest and after it", {t(150) + 2, t(245), t(246)}, C::inserted, false},
        {"after the newest only", {t(245), t(246)}, C::grown, false},
    };
    // Each case starts from a fresh well of 240 records, then appends 5.
    for (const auto& [name, inserted, change, read_from_start] : cases) {
        SCOPED_TRACE(name);
        TempFolder folder;
        WellFile well(folder / "1.realtim");
        well.add(200);
        well.storage.write_file(well.path);
        RealtimeDocument document(well.path);
        SectorFollower follower(well.path);
        well.merge_appending(5);
        ASSERT_EQ(follower.look(), SectorFollower::Change::grown);
        ASSERT_TRUE(document.append(follower.reader(), follower.first_new()));

        // Changes the texts too, so the texts read after the insertion are checked.
        well.storage.text_values.set("inserted", name);
        write_in_place(well.path, bytes_with(well, inserted));
        // Only times after the newest held record count as growth.
        ASSERT_EQ(follower.look(), change);
        if (change == C::grown) {
            ASSERT_TRUE(document.append(follower.reader(), follower.first_new()));
        }
        if (change == C::inserted) {
            // read_changed gives nullptr when the change lies so far back that the whole file has
            // to be read anew.
            auto changed = document.read_changed(follower.record_count());
            ASSERT_EQ(changed == nullptr, read_from_start);
            // The document is left as it was, and the comparison is skipped for these cases.
            if (read_from_start)
                continue;
            ASSERT_TRUE(document.take_changed(std::move(*changed), follower.reader()));
        }
        expect_as_read_whole(document, well.path);
        // Followed on from there.
        EXPECT_EQ(follower.look(), C::none);
    }
}

// One record is put in among the last 40, after five full blocks. Only the tail from its block on
// should be read.
TEST(SectorFollower, AnInsertionNearTheEndReadsTheTailAnew) {
    constexpr std::int32_t k_block = RealtimeDocument::k_block_records;
    TempFolder folder;
    WellFile well(folder / "1.realtim");
    well.add(5 * k_block);
    well.storage.write_file(well.path);
    const auto held = well.storage.record_count(); // 5 blocks and 40
    RealtimeDocument document(well.path);
    SectorFollower follower(well.path);
    const auto opened = document.bytes_read();

    const auto before = follower.bytes_read();
    // Falls 1 s after record held - 20, so the new record becomes index held - 19, inside block 5.
    write_in_place(well.path, bytes_with(well, {k_start + 5 * static_cast<std::uint32_t>(held - 20) + 1}));
    ASSERT_EQ(follower.look(), SectorFollower::Change::inserted);
    EXPECT_EQ(follower.record_count(), held + 1);
    auto changed = document.read_changed(follower.record_count());
    ASSERT_NE(changed, nullptr);
    // take_changed returns the first index it read anew. Here that is 5 * k_block, the start of
    // the block the insertion fell in.
    ASSERT_EQ(document.take_changed(std::move(*changed), follower.reader()), 5 * k_block);

    // The records from the block the insertion fell in to the end, and a block of 64 for each of the
    // search's steps; the follower reads the file's end and its table, as when it started.
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(well.path));
    // Bytes of the records after the first five blocks, plus the texts.
    const auto tail = size - *records_end_after(well.path, 5 * k_block);
    EXPECT_LE(document.bytes_read() - opened, tail + 12 * 64 * k_record_size);
    EXPECT_LE(follower.bytes_read() - before, 2 * (256 << 10) + 2 * tail);
    expect_as_read_whole(document, well.path);
}

// Checks that records the follower read reach the document and the pyramids without reading the
// file again, for wells of 40, 192 and 5000 records.
TEST(SectorFollower, AFollowedMergeIsReadOnceForTheDocumentAndThePlot) {
    for (const int held : {40, 64 * 3, 5000}) {
        SCOPED_TRACE(held);
        TempFolder folder;
        WellFile well(folder / "1.realtim");
        // The constructor already wrote 40 records.
        well.add(held - 40);
        well.storage.write_file(well.path);
        RealtimeDocument document(well.path);
        // Built before any merge, so each merge is taken in by extend.
        auto pyramids = MinMaxPyramid::build(document, {0, 1});
        SectorFollower follower(well.path);
        for (const int count : {300, 1, 70}) {
            SCOPED_TRACE(count);
            const auto before = document.bytes_read();
            well.merge_appending(count);
            ASSERT_EQ(follower.look(), SectorFollower::Change::grown);
            ASSERT_TRUE(document.append(follower.reader(), follower.first_new()));
            // What the plot reads: the pyramids extended, the newest stretch record by record, the
            // readout's record.
            MinMaxPyramid::extend({pyramids[0].get(), pyramids[1].get()});
            const auto last = document.size() - 1;
            // The last 100 records over 200 columns. The final point must be the newest record's
            // a, which equals its index.
            const auto newest = pyramids[0]->decimate(document.key(last - 100), document.key(last), 200);
            ASSERT_FALSE(newest.values.empty());
            EXPECT_EQ(newest.values.back(), static_cast<float>(last));
            EXPECT_EQ(document.record(last).values[1], static_cast<float>(last) / 2);
            // The follower read the merge's records: nothing of the file is read again for them.
            EXPECT_EQ(document.bytes_read(), before);

            // A whole read of the file as it is now, to check the extended pyramids against fresh
            // ones.
            const RealtimeDocument whole(well.path);
            const auto fresh = MinMaxPyramid::build(whole, {0, 1});
            for (std::size_t p = 0; p < 2; ++p) {
                const auto a = pyramids[p]->decimate(whole.key(0), whole.key(last), 50);
                const auto b = fresh[p]->decimate(whole.key(0), whole.key(last), 50);
                EXPECT_EQ(a.keys, b.keys);
                EXPECT_EQ(a.values, b.values);
            }
        }
    }
}

// A change to the file's time alone, with the same bytes, is not reported.
TEST(SectorFollower, ATimeChangedAloneIsNoRewrite) {
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> cases = {
        {"time set on",
         [](const std::string& path) {
             // Leaves the access time alone and sets the modification time to k_start.
             const timespec times[2] = {{0, UTIME_OMIT}, {k_start, 0}};
             ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         }},
        {"the same bytes written again",
         [](const std::string& path) {
             const auto bytes = read_file(path);
             usleep(20'000); // past the file system's clock tick, so that the time changes
             const int fd = ::open(path.c_str(), O_WRONLY);
             // Writes the same bytes over the file from offset 0, changing only its time.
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
        // Asked twice; the second look must not report anything either.
        EXPECT_EQ(follower.look(), SectorFollower::Change::none);
        EXPECT_EQ(follower.look(), SectorFollower::Change::none);
        // The last record and the texts, once: its committed contents are what tells.
        const auto texts = static_cast<std::int64_t>(std::filesystem::file_size(well.path)) -
                           *records_end_after(well.path, well.storage.record_count());
        // The check reads the last record and the texts once, and nothing more.
        EXPECT_EQ(follower.bytes_read() - before, k_record_size + texts);
    }
}

// The merge writes under the lock in two steps. The follower must not report the file while the
// lock is held, and must read the records once after.
TEST(SectorFollower, AnAppendUnderWayIsWaitedForAndReadOnce) {
    TempFolder folder;
    WellFile well(folder / "1.realtim");
    RealtimeDocument document(well.path);
    SectorFollower follower(well.path);
    const auto old_size = static_cast<std::int64_t>(std::filesystem::file_size(well.path));
    const auto before = follower.bytes_read();
    well.add(3);
    well.storage.text_values.set("last", "43");
    // The file as it should be after the 3 new records: 43 records and the updated "last" text.
    const auto appended = bytes_with(well, {});
    {
        // The merge holds the file's exclusive lock while it writes: the new records first, over the
        // old texts, the file not yet grown.
        lib::io::OSFile merge;
        merge.open(well.path, lib::io::OpenMode::append, true);
        // First step: the first old_size bytes only, so the new records lie over the old texts and
        // the file does not grow.
        write_in_place(well.path, appended.substr(0, static_cast<std::size_t>(old_size)), merge.handle());
        ASSERT_EQ(std::filesystem::file_size(well.path), static_cast<std::uintmax_t>(old_size));
        EXPECT_EQ(follower.look(), SectorFollower::Change::none);
        EXPECT_EQ(follower.bytes_read(), before); // nothing read of a file being written
        // Second step: the rest, which grows the file. The lock goes when merge leaves scope.
        write_in_place(well.path, appended, merge.handle());
    }
    // Only after the lock is released does the follower see the growth.
    ASSERT_EQ(follower.look(), SectorFollower::Change::grown);
    ASSERT_TRUE(document.append(follower.reader(), follower.first_new()));
    expect_as_read_whole(document, well.path);
    const auto size = static_cast<std::int64_t>(appended.size());
    // Bytes after the 43 records, the texts.
    const auto texts = size - *records_end_after(well.path, 43);
    EXPECT_LE(follower.bytes_read() - before, 2 * (size - old_size) + texts);
}

// Every change other than an append must end in rewritten. Each case lists the looks in order.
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
             // A different file of the same content is moved in, so the path now names another
             // file.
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
        // The looks are made one after another, in the listed order.
        for (const auto expected : looks)
            EXPECT_EQ(follower.look(), expected);
    }
}

TEST(SectorFollower, DocumentRefusesRecordsThatDoNotContinueIt) {
    TempFolder folder;
    WellFile well(folder / "1.realtim");
    RealtimeDocument document(well.path);
    FileStorage earlier;
    // One parameter "A" against the well's "a" and "b", with a time earlier than the newest held
    // record.
    earlier.add_param({{"", "", ""}, "A", 0.0f, 100.0f});
    FileStorageItem fields;
    fields.time = k_start; // before the newest held
    earlier.add_record(fields);
    // Refused, since the record is not later than the newest one held.
    EXPECT_FALSE(document.append(earlier, 0));
    FileStorage unknown;
    unknown.add_param({{"", "", ""}, "z", 0.0f, 100.0f});
    fields.time = k_start + 1000;
    unknown.add_record(fields);
    // Refused as well: the time is later, but the parameter "z" is not in the well.
    EXPECT_FALSE(document.append(unknown, 0));
    // Neither refused append changed the document's 40 records.
    EXPECT_EQ(document.size(), 40);
}

} // namespace
