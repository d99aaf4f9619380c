#include "tests/cli/program_run.h"
#include "tests/export/strict_readers.h"
#include "tests/realtime/sector_bytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::HasSubstr;

ProgramRun run_export(const TempFolder& folder, const std::vector<std::string>& arguments) {
    return run_program_in(folder.path(), bin_folder() + "talvex2-export", arguments);
}

TEST(ExportProgram, DamagedFileExportsWhatWasRecoveredAndSaysSo) {
    TempFolder folder;
    SectorBytes bytes;
    bytes.params({"a", "b"}).record(100, {1.0f, 2.0f}).record(110, {3.0f, 4.0f});
    folder.write("damaged.realtim", bytes.bytes + std::string("\x01\x40", 2));
    const auto run = run_export(folder, {"damaged.realtim", "-o", "out.csv"});
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_THAT(run.errors, HasSubstr("damaged.realtim: Чтение прервано"));
    const auto csv = read_strict_csv(read_file(folder / "out.csv"));
    ASSERT_EQ(csv.size(), 4u);
    EXPECT_EQ(csv[3][7], "4");
}

TEST(ExportProgram, CommandLineErrorsAndUnreadableFiles) {
    TempFolder folder;
    SectorBytes bytes;
    folder.write("f.realtim", bytes.params({"a"}).record(100, {1.0f}).bytes);
    const struct {
        std::vector<std::string> arguments;
        int exit_code;
        const char* error;
    } cases[] = {
        {{"f.realtim"}, 2, "-o"},
        {{"--format", "xls", "f.realtim", "-o", "x"}, 2, "xls"},
        {{"--from", "yesterday", "f.realtim", "-o", "x"}, 2, "yesterday"},
        {{"--params", "a,zz", "f.realtim", "-o", "x"}, 2, "zz"},
        {{"missing.realtim", "-o", "x.las"}, 1, "missing.realtim"},
        {{"f.realtim", "-o", "no/such/folder/x.las"}, 1, "no/such/folder/x.las"},
    };
    for (const auto& c : cases) {
        const auto run = run_export(folder, c.arguments);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.error;
        EXPECT_THAT(run.errors, HasSubstr(c.error));
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "x")) << "nothing half written";
    EXPECT_THAT(run_export(folder, {"--help"}).output, HasSubstr("talvex2-export [--format las|csv]"));
}

} // namespace
