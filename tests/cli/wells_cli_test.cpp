// talvex2-unpack --wells: which wells have sent data lately, as lines and as JSON.

#include "library/time_works.h"
#include "pipeline/well_file_index.h"
#include "realtime/file_storage.h"
#include "realtime/sector_file_append.h"
#include "tests/cli/program_run.h"

#include <gtest/gtest.h>

namespace {

const std::string k_program = "talvex2-unpack";

// Writes a one-parameter well file with three records 300 s apart, the last at newest, so the
// file's newest time is exactly newest.
void write_well_file(const std::string& path, std::uint32_t newest) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FileStorage storage;
    storage.add_param({{"", "", ""}, "a", 0.0f, 100.0f});
    for (const auto time : {newest - 600, newest - 300, newest}) {
        FileStorageItem fields;
        fields.time = time;
        storage.add_record(fields);
    }
    storage.write_file(path);
}

// Three wells last heard 10 minutes, 5 hours and 90 minutes ago; against the default quiet time of
// 120 minutes only Северная/7 is quiet.
struct WellsSandbox {
    WellsSandbox() {
        write_well_file(data / "Северная/12/1.realtim", now - 10 * 60);
        write_well_file(data / "Северная/7/1.realtim", now - 5 * 3600);
        write_well_file(data / "Южная/3 \"бис\"/2.realtim", now - 90 * 60);
    }
    // Adds --to and --work to every run and starts the program in root, so any work folder it made
    // would show up under root.
    ProgramRun run(std::vector<std::string> arguments) const {
        arguments.insert(arguments.end(), {"--to", data.path(), "--work", root / "work"});
        return run_program_in(root.path(), bin_folder() + k_program, arguments);
    }
    TempFolder root;
    TempFolder data;
    // Read from local time once per sandbox; every expected newest time is an offset from it.
    std::uint32_t now = lib::local_time_seconds();
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(WellsCli, QuietWellsListedFirstAndMarked) {
    WellsSandbox sandbox;
    const auto run = sandbox.run({"--wells"});
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    // Lines that are not quiet start with eight spaces, the same width as the quiet mark and its
    // two spaces.
    const auto quiet = run.output.find("МОЛЧИТ  Северная/7  ");
    const auto recent = run.output.find("        Южная/3 \"бис\"  ");
    const auto newest = run.output.find("        Северная/12  ");
    EXPECT_EQ(quiet, 0u) << run.output;
    // Lines run from the longest silence to the newest: 5 h, then 90 min, then 10 min.
    EXPECT_TRUE(quiet < recent && recent < newest) << run.output;
    // 5 hours is 300 minutes, shown as hours plus zero-padded minutes.
    EXPECT_TRUE(contains(run.output, "5 ч 00 мин назад")) << run.output;
    // With a shorter quiet time the well quiet for 90 minutes is marked too.
    const auto shorter = sandbox.run({"--wells", "--quiet", "60"});
    EXPECT_TRUE(contains(shorter.output, "МОЛЧИТ  Южная/3 \"бис\"")) << shorter.output;
    EXPECT_FALSE(std::filesystem::exists(sandbox.root / "work")); // nothing made for a report
}

TEST(WellsCli, JsonNamesEveryWellWithItsNewestTime) {
    WellsSandbox sandbox;
    const auto run = sandbox.run({"--wells", "--json"});
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    // The JSON names the quiet time in force, here the default of 120 minutes.
    EXPECT_TRUE(contains(run.output, "\"quiet_minutes\": 120")) << run.output;
    EXPECT_TRUE(
        contains(run.output, "{\"area\": \"Северная\", \"well\": \"7\", \"quiet\": true, \"newest\": "))
        << run.output;
    EXPECT_TRUE(contains(run.output, "\"well\": \"3 \\\"бис\\\"\", \"quiet\": false")) << run.output;
    // Северная/12 was written with newest set to now − 600, a last record 10 minutes old.
    EXPECT_TRUE(contains(run.output, "\"newest_seconds\": " + std::to_string(sandbox.now - 600) + ", "))
        << run.output;
    EXPECT_EQ(run.output.front(), '{');
    // A single object that ends with the wells array and a new line.
    EXPECT_EQ(run.output.substr(run.output.size() - 3), "]}\n");
}

// An index that says otherwise than the file (its time moved on) does not vouch for it: the file
// answers.
TEST(WellsCli, TakesTheIndexOnlyWhereItVouchesForTheFile) {
    WellsSandbox sandbox;
    const auto path = sandbox.data / "Северная/7/1.realtim";
    {
        WellFileIndex index(sandbox.root / "work.wells");
        // The index claims a newest time of now − 30 for Северная/7; the program must still report
        // the file's own time of now − 5 h and call the well quiet.
        index.record(path, {sandbox.now - 30, records_end_after(path, 3).value()});
        index.save();
    }
    const auto run = sandbox.run({"--wells", "--json"});
    EXPECT_TRUE(contains(run.output, "\"well\": \"7\", \"quiet\": true, \"newest\": ")) << run.output;
    EXPECT_TRUE(contains(run.output, "\"newest_seconds\": " + std::to_string(sandbox.now - 5 * 3600) + ", "))
        << run.output;
}

// Folder names in any bytes: the JSON stays valid and tells them apart, the lines show control
// characters escaped instead of acting on the terminal.
TEST(WellsCli, NamesThatAreNotUtf8OrHoldControlCharactersAreEscaped) {
    WellsSandbox sandbox;
    write_well_file(sandbox.data / "Latin\xe9/1/1.realtim", sandbox.now - 60);
    write_well_file(sandbox.data / "Latin\xe8/1/1.realtim", sandbox.now - 60);
    write_well_file(sandbox.data / "Южная/\x1b[2Jred\nline/1.realtim", sandbox.now - 60);
    const auto json = sandbox.run({"--wells", "--json"});
    ASSERT_EQ(json.exit_code, 0) << json.errors;
    EXPECT_TRUE(contains(json.output, "{\"area\": \"Latin\\uf7e9\", \"well\": \"1\"")) << json.output;
    EXPECT_TRUE(contains(json.output, "{\"area\": \"Latin\\uf7e8\", \"well\": \"1\"")) << json.output;
    EXPECT_TRUE(contains(json.output, "\"well\": \"\\u001b[2Jred\\u000aline\"")) << json.output;
    const auto lines = sandbox.run({"--wells"});
    EXPECT_TRUE(contains(lines.output, "        Latin\\xe9/1  ")) << lines.output;
    EXPECT_TRUE(contains(lines.output, "        Южная/\\x1b[2Jred\\x0aline  ")) << lines.output;
    EXPECT_FALSE(contains(lines.output, "\x1b")) << lines.output;
}

TEST(WellsCli, BadUsageExitsWith2) {
    // Each usage gets a fresh sandbox. All must exit with 2, name the program in errors and print
    // nothing: --json or --quiet without --wells, --wells with --watch or a package, and a quiet
    // time that is zero, negative or not a plain number.
    const std::vector<std::vector<std::string>> usages = {{"--json"},
                                                          {"--quiet", "30"},
                                                          {"--wells", "--watch"},
                                                          {"--wells", "p.zreg"},
                                                          {"--wells", "--quiet", "0"},
                                                          {"--wells", "--quiet", "-5"},
                                                          {"--wells", "--quiet", "2h"}};
    for (const auto& usage : usages) {
        SCOPED_TRACE(testing::PrintToString(usage));
        WellsSandbox sandbox;
        const auto run = sandbox.run(usage);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_TRUE(contains(run.errors, "talvex2-unpack: ")) << run.errors;
        EXPECT_TRUE(run.output.empty());
    }
}

} // namespace
