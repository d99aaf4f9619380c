// The registry around a run: loaded under the run lock as another program left it, handed to the
// job, saved after it; a killed run's temporaries beside it removed.

#include "pipeline/files_data_storage.h"
#include "pipeline/registry_run.h"
#include "pipeline/run_lock.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace {

// A registry saved by a separate FilesDataStorage stands for another program's run, and the job
// must see its entry.
TEST(RegistryRun, JobGetsTheRegistryOnDiskAndWhatItAddsIsSaved) {
    TempFolder folder;
    const auto registry_file = folder.path() + "TemporaryFileData.bin";
    FilesDataStorage earlier; // another program's run
    earlier.set("/in/a.zreg", {5});
    ASSERT_TRUE(earlier.save(registry_file));
    // A temporary left beside the registry by a killed run must be gone once run_with_registry
    // returns.
    const auto killed_temporary = folder.write(".TemporaryFileData.bin.talvex2-tmp-Zq9xY2ab", "half");

    const RunLock lock(folder.path() + "work");
    bool saw_earlier = false;
    // run_with_registry gives back a message when saving fails, and an empty string when it
    // succeeds.
    const auto save_failure = run_with_registry(lock, registry_file, [&](FilesDataStorage& registry) {
        FileData data;
        saw_earlier = registry.find("/in/a.zreg", data) && data.size == 5;
        registry.set("/in/b.zreg", {7});
    });
    EXPECT_EQ(save_failure, "");
    EXPECT_TRUE(saw_earlier);
    FilesDataStorage saved;
    saved.load(registry_file);
    // Two entries: the one found on disk and the one the job added.
    EXPECT_EQ(saved.entries().size(), 2u);
    FileData data;
    EXPECT_TRUE(saved.find("/in/b.zreg", data) && data.size == 7);
    EXPECT_FALSE(std::filesystem::exists(killed_temporary));
}

TEST(RegistryRun, RegistryThatCannotBeSavedIsSaidWhyAndAFailedJobSavesNothing) {
    TempFolder folder;
    const RunLock lock(folder.path() + "work");
    // The "missing" folder is never created, so saving fails and the returned message must name
    // the registry path.
    const auto unsaved =
        run_with_registry(lock, folder.path() + "missing/TemporaryFileData.bin",
                          [](FilesDataStorage& registry) { registry.set("/in/a.zreg", {1}); });
    EXPECT_NE(unsaved.find(folder.path() + "missing/TemporaryFileData.bin"), std::string::npos) << unsaved;

    // An empty registry file holds no entries.
    const auto registry_file = folder.write("TemporaryFileData.bin", "");
    // The job's exception passes out of run_with_registry, and the entry it set before throwing
    // must not reach the file.
    EXPECT_THROW(run_with_registry(lock, registry_file,
                                   [](FilesDataStorage& registry) {
                                       registry.set("/in/a.zreg", {1});
                                       throw std::runtime_error("the job failed");
                                   }),
                 std::runtime_error);
    FilesDataStorage saved;
    saved.load(registry_file);
    EXPECT_TRUE(saved.entries().empty());
}

} // namespace
