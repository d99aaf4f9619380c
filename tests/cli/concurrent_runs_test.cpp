// Several talvex2-unpack processes at once over one data folder leave every well exactly as one run
// alone leaves it. Two runs at once used to cut wells to half their records, damage sectors and mix
// one well's records into another's file: they emptied each other's work folder, shared one
// temporary name per well file, locked the file that the rename replaced, and read, changed and
// wrote a well file with nothing keeping the other run out in between.

#include "tests/cli/program_run.h"
#include "tests/pipeline/job_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Every file below the folder (hidden ones too, so a temporary left behind shows), with its bytes.
std::map<std::string, std::string> files_below(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = read_file(entry.path().string());
    }
    return files;
}

// Three wells with six packages each, named so that a run meets the wells in turn; each package
// brings the well's next span of records in two realtime files.
struct SharedInput : JobSandbox {
    SharedInput() {
        const char* wells[] = {"W1", "W2", "W3"};
        for (std::uint32_t package = 0; package < 6; ++package) {
            for (int well = 0; well < 3; ++well) {
                const auto first = package * 1000 + 1;
                write_package(std::to_string(package) + "-" + wells[well] + ".zreg",
                              {well_description("A", wells[well]),
                               realtime_entry("x.realtim", time_span(first, first + 997)),
                               realtime_entry("x.realdep", time_span(first + 10, first + 500))});
            }
        }
    }

    // A run of the program with its own data folder, work folder and registry names under root.
    std::unique_ptr<StartedProgram> start(const std::string& data, const std::string& work,
                                          const std::string& registry, const std::string& capture) const {
        return std::make_unique<StartedProgram>(
            root.path(), bin_folder() + "talvex2-unpack",
            std::vector<std::string>{"--from", configuration.from_path, "--to", root / data, "--work",
                                     root / work, "--registry", root / registry},
            std::vector<std::string>{}, capture);
    }
};

TEST(ConcurrentRuns, EveryWellEndsAsOneRunAloneLeavesIt) {
    SharedInput input;
    const auto alone = input.start("alone", "work-alone", "registry-alone", "alone")->wait();
    ASSERT_EQ(alone.exit_code, 0) << alone.errors;
    const auto expected = files_below(input.root / "alone");
    ASSERT_EQ(expected.size(), 9u); // three files in each of three wells

    // Each round starts six runs over one data folder, together or a few milliseconds apart: two
    // sharing a work folder and a registry, two with their own work folders sharing a registry, two
    // with their own of both.
    const struct {
        const char* work;
        const char* registry;
    } runs[] = {{"work-1", "registry-1"}, {"work-1", "registry-1"}, {"work-2", "registry-2"},
                {"work-3", "registry-2"}, {"work-4", "registry-4"}, {"work-5", "registry-5"}};
    for (const auto stagger :
         {std::chrono::milliseconds(0), std::chrono::milliseconds(5), std::chrono::milliseconds(20)}) {
        const auto data = "data-" + std::to_string(stagger.count());
        SCOPED_TRACE(data);
        std::vector<std::unique_ptr<StartedProgram>> started;
        for (const auto& run : runs) {
            started.push_back(input.start(data, data + run.work, data + run.registry,
                                          data + "-" + std::to_string(started.size())));
            std::this_thread::sleep_for(stagger);
        }
        for (std::size_t i = 0; i < started.size(); ++i) {
            const auto run = started[i]->wait();
            // Two runs on one work folder take turns; one that waited too long ends touching nothing.
            const bool shares_work_folder = i < 2;
            EXPECT_TRUE(run.exit_code == 0 || (shares_work_folder && run.exit_code == 3))
                << "run " << i << " exit " << run.exit_code << ": " << run.errors;
        }
        const auto got = files_below(input.root / data);
        EXPECT_EQ(got.size(), expected.size());
        for (const auto& [name, bytes] : expected) {
            const auto found = got.find(name);
            EXPECT_TRUE(found != got.end() && found->second == bytes) << name << " differs";
        }
    }
}

} // namespace
