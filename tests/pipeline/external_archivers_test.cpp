// The handlers of the 7-Zip and RAR packages, run with the 7za built beside the tests, and one job
// that unpacks all three kinds together.

#include "pipeline/external_archivers.h"

#include "realtime/file_storage.h"
#include "tests/pipeline/job_fixture.h"
#include "tests/support/archive_writers.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/hollow_streams.h"
#include "tests/support/old_record_writer.h"
#include "tests/support/single_stream_writer.h"
#include "tests/support/split_writer.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using test_support::ArchiveMember;
using test_support::RealtimeColumns;
using test_support::ValueCoding;

// Tests the handlers for 7-Zip (.7z_reg, .compr_rt) and RAR packages by building archives with the
// test writers, unpacking them into a fixture work folder and reading back what lands there.
// Realtime files are compared column by column through FileStorage, and the older RAR data files
// are compared byte for byte. The job tests at the end go through JobSandbox instead: they check
// the observer's errors, the failed-package count, the registry and the data tree, so a failed
// package stays unrecorded and is taken again next run.
const std::string k_well_description = "[pore]\r\nfield=north\r\nhole=12\r\n";

// Lists only the direct entries of folder, so a member unpacked into a sub-folder would show up as
// that sub-folder's name, not as its file.
std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The realtime file at path holds the records of columns, values within tolerance.
void expect_realtime_file(const std::string& path, const RealtimeColumns& columns, float tolerance = 0.0f) {
    // Puts the path in every failure message below, because one test may check several files.
    SCOPED_TRACE(path);
    FileStorage storage;
    ASSERT_TRUE(storage.open(path));
    const auto read = test_support::columns_of(storage);
    // Asserting the parameter count first stops the loops below from indexing past the end of
    // read.
    ASSERT_EQ(read.params.size(), columns.params.size());
    for (std::size_t p = 0; p < columns.params.size(); ++p)
        EXPECT_EQ(read.params[p].key, columns.params[p].key);
    EXPECT_EQ(read.time, columns.time);
    EXPECT_EQ(read.depth_z, columns.depth_z);
    EXPECT_EQ(read.operation, columns.operation);
    // The allowed error grows with the expected value: tolerance 0.01 and an expected 100 allow
    // 0.01 × 101 = 1.01. With the default tolerance of 0, every value must match exactly.
    for (std::size_t p = 0; p < columns.values.size(); ++p)
        for (std::size_t r = 0; r < columns.record_count(); ++r)
            ASSERT_NEAR(read.values[p][r], columns.values[p][r],
                        tolerance * (1 + std::fabs(columns.values[p][r])))
                << "parameter " << p << ", record " << r;
}

// Names each piece as the realtime file's name plus the piece's suffix. This is the form in which
// a .compr_rt package carries one realtime file split over several members.
std::vector<ArchiveMember> split_members(const std::string& name, const RealtimeColumns& columns,
                                         const std::vector<ValueCoding>& codings) {
    std::vector<ArchiveMember> members;
    for (const auto& piece : test_support::split_pieces(columns, codings))
        members.push_back({name + piece.suffix, piece.bytes});
    return members;
}

// Older data files of a RAR package, in both layouts and in neither.
struct OldFiles {
    // Three records of 145 bytes each. The byte at position i is i × 13, cut to a char, so the
    // bytes wrap around and no two records are equal.
    std::string interleaved_records; // as plain records
    std::string packed_with_zero_divisor;
    std::string packed_count_disagreeing;
    std::string both_sizes_packed;      // 145 x 81 bytes, count 144 at offset 64
    std::string both_sizes_interleaved; // 145 x 81 bytes, another count

    // A packed file holds its record count and a divisor for each of 32 columns. Only a file whose
    // count agrees with its packed bytes is expanded to 145-byte records. Any other file is left
    // as stored.
    OldFiles() {
        for (int i = 0; i < 3 * 145; ++i)
            interleaved_records += static_cast<char>(i * 13);
        std::array<std::int16_t, 32> divisors{};
        divisors.fill(4);
        // A zero divisor must give 0.0 in that column instead of failing. The RAR test checks
        // column 5 of each unpacked record for this.
        divisors[5] = 0;
        std::string packed;
        // Two packed records of 81 bytes each. With count 2, this must expand to 2 × 145 bytes.
        for (int i = 0; i < 2 * 81; ++i)
            packed += static_cast<char>(i + 1);
        packed_with_zero_divisor = test_support::packed_old_file(divisors, packed, 2);
        // The same bytes with a count of 7. The count does not match the two records present, so
        // this file must come out unchanged.
        packed_count_disagreeing = test_support::packed_old_file(divisors, packed, 7);
        // 145 × 81 bytes divides evenly by both record sizes, so the size alone cannot choose the
        // layout. Only the count at offset 64 decides it.
        both_sizes_packed.assign(145 * 81, '\x11');
        both_sizes_interleaved.assign(145 * 81, '\x11');
        const std::int32_t agreeing = 144, other = 3;
        // A count of 144 matches the packed reading, so 3.tim must unpack to 144 × 145 bytes. The
        // count of 3 matches neither reading, so 3.dep is read as byte planes.
        std::memcpy(both_sizes_packed.data() + 64, &agreeing, 4);
        std::memcpy(both_sizes_interleaved.data() + 64, &other, 4);
    }

    std::vector<ArchiveMember> members() const {
        // The first member is the well description. The job test swaps it for a description of a
        // known well.
        return {{"inpgti.ini", k_well_description},
                {"1.tim", test_support::byte_planes(interleaved_records, 145)},
                {"1.dep", packed_with_zero_divisor},
                {"1.ldp", packed_count_disagreeing},
                {"2.tim", ""},
                {"3.tim", both_sizes_packed},
                {"3.dep", both_sizes_interleaved},
                {"1.rac", packed_with_zero_divisor}};
    }
};

// Copying with memcpy reads a float at any offset without an aligned or type-punned access.
float float_at(const std::string& bytes, std::size_t offset) {
    float value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

class ExternalArchivers : public testing::Test {
protected:
    void SetUp() override { fs::create_directories(work()); }
    // The trailing slash lets tests append member names directly, as in work() + "x.realtim".
    std::string work() const { return temp / "work/"; }

    TempFolder temp;
};

// A RAR package without its archiver must fail like the others, not count as unpacked with its
// data filed nowhere.
TEST_F(ExternalArchivers, MissingArchiverFailsEveryKindOfPackage) {
    // The 7-Zip package holds only the well description, because the archiver must fail before any
    // member is read.
    const auto package = temp / "p.7z_reg";
    test_support::write_7z_archive(package, {{"inpgti.ini", k_well_description}});
    const auto rar = temp / "p.rar";
    test_support::write_rar_archive(rar, {{"1.tim", std::string(145, 'a')}});
    const auto missing = temp / "nowhere/7za";
    // Covers both 7-Zip handlers and the RAR one. Each must throw the same runtime_error naming
    // 7za.exe.
    const std::vector<std::function<void()>> handlers = {
        [&] { unpack_7z_reg(package, work(), missing); }, [&] { unpack_compr_rt(package, work(), missing); },
        [&] { RegRARDecompr(rar, missing).extract(work()); }};
    for (const auto& handler : handlers) {
        try {
            handler();
            ADD_FAILURE() << "no error for a missing archiver";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Файл 7za.exe не найден");
        }
    }
    // No handler may leave anything in the work folder after failing.
    EXPECT_TRUE(names_in(work()).empty());
}

// Both the realtime and the depth member are given as .compr1 members. The depth member lies in a
// sub-folder d/.
TEST_F(ExternalArchivers, SevenZRegDecodesEachCompr1IntoItsRealtimeFile) {
    const auto time_file = test_support::sample_columns(40, 3);
    const auto depth_file = test_support::sample_columns(25, 2, 5000);
    const auto package = temp / "p.7z_reg";
    test_support::write_7z_archive(
        package,
        {{"inpgti.ini", k_well_description},
         {"x.realtim.compr1", test_support::single_stream(time_file)},
         {"d/y.realdep.compr1", test_support::single_stream(depth_file, {ValueCoding::quantized(2)})}});
    unpack_7z_reg(package, work());
    // The .compr1 members stay beside their decoded files. The one from d/ lands in the root of
    // the work folder, not in a d/ folder.
    EXPECT_EQ(names_in(work()), (std::set<std::string>{"inpgti.ini", "x.realtim", "x.realtim.compr1",
                                                       "y.realdep", "y.realdep.compr1"}));
    expect_realtime_file(work() + "x.realtim", time_file);
    // The depth values were quantized to 2 decimal places, so they are compared within a relative
    // tolerance of 0.01.
    expect_realtime_file(work() + "y.realdep", depth_file, 0.01f);
}

TEST_F(ExternalArchivers, ComprRtAssemblesEachRealtimeFileAndDeletesThePieces) {
    const auto time_file = test_support::sample_columns(30, 3);
    const auto depth_file = test_support::sample_columns(20, 2, 7000);
    // The time file is coded as raw, non-logarithmic values and compared within 1e-5. The depth
    // file uses the default coding and must match exactly.
    auto members = split_members("x.realtim", time_file, {ValueCoding::raw().logarithmic(false)});
    const auto depth_members = split_members("y.realdep", depth_file, {});
    members.insert(members.end(), depth_members.begin(), depth_members.end());
    members.push_back({"inpgti.ini", k_well_description});
    const auto package = temp / "p.compr_rt";
    test_support::write_7z_archive(package, members);

    unpack_compr_rt(package, work());
    // Only the assembled files and the well description remain, so every split piece was deleted.
    EXPECT_EQ(names_in(work()), (std::set<std::string>{"inpgti.ini", "x.realtim", "y.realdep"}));
    expect_realtime_file(work() + "x.realtim", time_file, 1e-5f);
    expect_realtime_file(work() + "y.realdep", depth_file);
}

TEST_F(ExternalArchivers, RarOldFilesBecomePlainRecordsOrStayAsTheyAre) {
    const OldFiles old;
    const auto package = temp / "p.rar";
    test_support::write_rar_archive(package, old.members());
    RegRARDecompr(package).extract(work());

    EXPECT_EQ(read_file(work() + "1.tim"), old.interleaved_records);
    const auto unpacked = read_file(work() + "1.dep");
    // Two packed records of 81 bytes unpack to two plain records of 145 bytes.
    ASSERT_EQ(unpacked.size(), 2u * 145u);
    for (std::size_t r = 0; r < 2; ++r) {
        // Offset 13 + 4 × 5 within each record is the float of column 5, the column whose divisor
        // is 0. Column 4, with divisor 4, must decode to a non-zero value.
        EXPECT_EQ(float_at(unpacked, r * 145 + 13 + 4 * 5), 0.0f); // the column with divisor 0
        EXPECT_NE(float_at(unpacked, r * 145 + 13 + 4 * 4), 0.0f);
    }
    EXPECT_EQ(read_file(work() + "1.ldp"), old.packed_count_disagreeing);
    EXPECT_EQ(read_file(work() + "2.tim"), "");
    // The count of 144 at offset 64 chose the packed layout: 144 records of 145 bytes.
    EXPECT_EQ(read_file(work() + "3.tim").size(), 144u * 145u);
    // Re-planing the output gives back the stored bytes, so 3.dep was read as byte planes of
    // 145-byte records.
    EXPECT_EQ(test_support::byte_planes(read_file(work() + "3.dep"), 145), old.both_sizes_interleaved);
    EXPECT_EQ(read_file(work() + "1.rac"), old.packed_with_zero_divisor); // not an older data file
}

TEST_F(ExternalArchivers, DamagedArchiveFailsItsPackageNamingIt) {
    const auto whole = temp / "whole.7z";
    test_support::write_7z_archive(whole, {{"inpgti.ini", k_well_description}, {"x.realtim.compr1", "x"}});
    const auto bytes = read_file(whole);
    const auto package = temp / "damaged.pkg";
    // Keeping only the first half of the archive's bytes makes the archiver fail while reading it.
    write_file(package, bytes.substr(0, bytes.size() / 2));

    for (const auto& handler : {unpack_7z_reg, unpack_compr_rt}) {
        try {
            // Each 7-Zip handler is called with the built archiver and default limits. Its error
            // must contain the package path so the report can name it.
            handler(package, work(), archiver_path(), {});
            ADD_FAILURE() << "no error for a damaged archive";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(package), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(RegRARDecompr(package).extract(work()), std::runtime_error);
}

// The archiver extracts the good members of a partly damaged archive and ends with an error: the
// package must fail (and be tried again) rather than count as unpacked with a member missing.
TEST_F(ExternalArchivers, PartlyDamagedArchiveFailsItsPackage) {
    const auto package = temp / "partly.rar";
    // The x.realtim member is written damaged, while 1.rac is written whole.
    test_support::write_rar_archive(package,
                                    {{"inpgti.ini", k_well_description},
                                     {"1.rac", "trip"},
                                     {"x.realtim", "records", test_support::MemberKind::file, false, true}});
    try {
        RegRARDecompr(package).extract(work());
        FAIL() << "a damaged member went unnoticed";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(package), std::string::npos) << error.what();
    }
    // The undamaged member was still extracted before the handler threw, so the failure comes from
    // the archiver's exit status, not from a missing file.
    EXPECT_EQ(read_file(work() + "1.rac"), "trip");
}

// A failing archiver says why: it hung and was ended, the package passed the limits, or its own error
// text, not only its exit code.
TEST_F(ExternalArchivers, ArchiverFailuresSayWhatHappened) {
    const auto hanging = temp.write("hanging/7za", "#!/bin/sh\nexec sleep 1000\n");
    chmod(hanging.c_str(), 0755);
    // An archiver that knows nothing of the limits, as 7-Zip's own may take the place of ours.
    const auto unbounded =
        temp.write("unbounded/7za", "#!/bin/sh\nhead -c 2097152 /dev/zero > \"${3#-o}/x.bin\"\n");
    chmod(unbounded.c_str(), 0755);
    const auto big = temp / "big.7z_reg";
    // A 4 MiB member, larger than the 1 MiB limit set in small.
    test_support::write_7z_archive(
        big, {{"inpgti.ini", k_well_description}, {"x.bin", std::string(4 << 20, '\0')}});
    const auto damaged = temp / "damaged.rar";
    test_support::write_rar_archive(damaged,
                                    {{"inpgti.ini", k_well_description},
                                     {"x.realtim", "records", test_support::MemberKind::file, false, true}});
    PackageLimits quick;
    quick.archiver_timeout_s = 1;
    PackageLimits small;
    // Setting the minimum and the maximum both to 1 MB fixes the limit at 1048576 bytes, the
    // number each limit message must contain.
    small.unpack_min_mb = small.unpack_max_mb = 1;
    // Each case lists substrings, and all of them must appear in the thrown message. The handler's
    // own wording and the archiver's text are both checked, not only an exit code.
    const struct {
        const char* what;
        std::function<void()> unpack;
        std::vector<std::string> said;
    } cases[] = {
        {"an archiver that never ends",
         [&] { unpack_7z_reg(big, work(), hanging, quick); },
         {"не распакован: 7za не завершился за 1 с и остановлен"}},
        {"a package past the limit",
         [&] { unpack_7z_reg(big, work(), archiver_path(), small); },
         {"не распакован: распакованные данные больше предела в 1048576 байт",
          "x.bin: the unpacked data pass"}},
        {"a package past the limit, unpacked by another archiver",
         [&] { unpack_7z_reg(big, work(), unbounded, small); },
         {"больше предела в 1048576 байт"}},
        {"a damaged member",
         [&] { RegRARDecompr(damaged).extract(work()); },
         {"повреждён: 7za завершился с кодом 2: ", "x.realtim: CRC failed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.unpack();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            // A message missing any one listed substring fails the case and prints the whole
            // message.
            for (const auto& text : c.said)
                EXPECT_NE(std::string(error.what()).find(text), std::string::npos) << error.what();
        }
    }
}

// What one package may unpack to is bounded in the job too: the package fails saying so, and no
// side file of it reaches the well folder.
TEST(ExternalArchiversJob, PackagePastTheLimitFailsAndLeavesNothingInTheWell) {
    // 4 MiB of zeros packs small but unpacks past the 1 MiB limit. The test covers both a 7-Zip
    // package and an rzip package.
    const std::string zeros(4 << 20, '\0');
    const struct {
        const char* package;
        std::function<void(const std::string&, const ArchiveMember&)> write;
    } cases[] = {
        {"a.7z_reg",
         [&](const std::string& path, const ArchiveMember& ini) {
             test_support::write_7z_archive(path, {ini, {"x.bin", zeros}});
         }},
        {"a.zreg",
         [&](const std::string& path, const ArchiveMember& ini) {
             test_support::write_rzip_package(path, {{ini.name, ini.data}, {"x.bin", zeros}});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package);
        JobSandbox sandbox;
        // Fixes the per-package unpack limit at 1 MB, as in the handler tests.
        sandbox.configuration.limits.unpack_min_mb = sandbox.configuration.limits.unpack_max_mb = 1;
        const auto description = well_description("A", "W");
        c.write(sandbox.input(c.package), {description.name, description.content});
        sandbox.run_job();

        // Exactly one error is expected, and the package is the only one that fails.
        ASSERT_EQ(sandbox.observer.errors.size(), 1u);
        EXPECT_NE(sandbox.observer.errors[0].reason.find("больше предела в 1048576 байт"), std::string::npos)
            << sandbox.observer.errors[0].reason;
        EXPECT_EQ(sandbox.failed_packages, 1);
        FileData recorded;
        // The failed package stays out of the registry, so the next run takes it again.
        EXPECT_FALSE(sandbox.registry.find(sandbox.input(c.package), recorded));
        EXPECT_TRUE(sandbox.data_tree().empty());
    }
}

// A realtime file in a compressed form whose headers claim far more records and parameters than its
// bytes hold fails its package as soon as its headers are read, saying which bound it passed and for
// which file: nothing of it is decoded or written first, so a disk without room for what it claims
// is never filled.
TEST(ExternalArchiversJob, CompressedFileClaimingMoreThanTheLimitFailsBeforeItIsDecoded) {
    // 50,000 records of 128 parameters, 27 MB of record sectors, from 850 kB that pack to a few.
    const auto hollow = test_support::hollow_single_stream(50000, 128);
    // The same hollow realtime file split into .compr_rt pieces under the name x.realtim.
    std::vector<ArchiveMember> pieces;
    for (const auto& piece : test_support::hollow_split_pieces(50000, 128))
        pieces.push_back({"x.realtim" + piece.suffix, piece.bytes});
    const struct {
        const char* package;
        std::function<void(const std::string&, const ArchiveMember&)> write;
    } cases[] = {
        {"a.zreg",
         [&](const std::string& path, const ArchiveMember& ini) {
             test_support::write_rzip_package(
                 path, {{ini.name, ini.data}, {"x.realtim", hollow, test_support::RzipKind::newcompr1}});
         }},
        {"a.7z_reg",
         [&](const std::string& path, const ArchiveMember& ini) {
             test_support::write_7z_archive(path, {ini, {"x.realtim.compr1", hollow}});
         }},
        {"a.compr_rt",
         [&](const std::string& path, const ArchiveMember& ini) {
             auto members = pieces;
             members.push_back(ini);
             test_support::write_7z_archive(path, members);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package);
        JobSandbox sandbox;
        sandbox.configuration.limits.unpack_min_mb = sandbox.configuration.limits.unpack_max_mb = 1;
        const auto description = well_description("A", "W");
        // Each case writes its package beside a fresh well description for well A/W.
        c.write(sandbox.input(c.package), {description.name, description.content});
        {
            // Room for the package's own files, not for what it claims.
            FileSizeLimit small_disk(4 << 20);
            // The file size limit applies only inside this block, so the checks below can still
            // read and write freely.
            sandbox.run_job();
        }
        ASSERT_EQ(sandbox.observer.errors.size(), 1u);
        const auto& reason = sandbox.observer.errors[0].reason;
        // The claimed size is rejected against the 1 MB limit before decoding. Decoding first
        // would write past the 4 MiB file limit and fail with some other error.
        EXPECT_NE(reason.find("больше предела в 1048576 байт"), std::string::npos) << reason;
        // Named where it was being decoded: the package's own folder inside the work folder.
        EXPECT_TRUE(reason.starts_with("файл \"" + sandbox.work_folder() + "/")) << reason;
        EXPECT_NE(reason.find("/x.realtim\""), std::string::npos) << reason;
        EXPECT_EQ(sandbox.failed_packages, 1);
        FileData recorded;
        EXPECT_FALSE(sandbox.registry.find(sandbox.input(c.package), recorded));
        EXPECT_TRUE(sandbox.data_tree().empty());
    }
}

TEST(ExternalArchiversJob, UnpacksAllThreeKindsAndGoesOnPastADamagedOne) {
    JobSandbox sandbox;
    // Cyrillic area name with well number 12. The data folder must be Северная/12/.
    const auto description = well_description("Северная", "12");
    const ArchiveMember ini{description.name, description.content};
    const auto realtime = test_support::sample_columns(30, 2);
    const auto depth = test_support::sample_columns(10, 2, 9000);
    test_support::write_7z_archive(sandbox.input("a.7z_reg"),
                                   {ini, {"x.realtim.compr1", test_support::single_stream(realtime)}});
    auto pieces = split_members("y.realdep", depth, {});
    pieces.push_back(ini);
    test_support::write_7z_archive(sandbox.input("b.compr_rt"), pieces);
    // Last by name: a damaged package whose well is unknown holds back every later package.
    write_file(sandbox.input("z.7z_reg"), "damaged");
    const OldFiles old;
    auto old_members = old.members();
    // Replaces the well description from OldFiles so that the RAR package files into the same
    // well.
    old_members.front() = ini;
    test_support::write_rar_archive(sandbox.input("d.rar"), old_members);

    const auto& report = sandbox.run_job();

    // Only the damaged package fails. The other three are filed despite it.
    ASSERT_EQ(sandbox.observer.errors.size(), 1u);
    EXPECT_NE(sandbox.observer.errors[0].text.find(sandbox.input("z.7z_reg")), std::string::npos);
    EXPECT_EQ(sandbox.failed_packages, 1);
    FileData recorded;
    EXPECT_FALSE(sandbox.registry.find(sandbox.input("z.7z_reg"), recorded)); // tried again next run
    // The report must name the realtime file filed under well 12.
    EXPECT_NE(std::find(report.begin(), report.end(), data_line("12", "x.realtim")), report.end());
    const auto well = sandbox.data("Северная/12/");
    expect_realtime_file(well + "x.realtim", realtime);
    expect_realtime_file(well + "y.realdep", depth);
    // The RAR package's byte-plane 1.tim reaches the well as plain records.
    EXPECT_EQ(read_file(well + "1.tim"), old.interleaved_records);
}

} // namespace
