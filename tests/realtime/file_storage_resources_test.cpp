#include "realtime/file_storage.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

// The user's runtime folder set to folder while this lives.
class RuntimeFolder {
public:
    explicit RuntimeFolder(const std::string& folder) {
        if (const char* previous = std::getenv("XDG_RUNTIME_DIR"))
            saved = previous;
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    ~RuntimeFolder() {
        if (saved)
            setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

private:
    std::optional<std::string> saved;
};

std::size_t open_descriptors() {
    const std::filesystem::directory_iterator entries("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

// A storage is memory alone: it makes no file and holds no descriptor, so that a program whose
// standard descriptors were closed never has one of them taken by a storage.
TEST(FileStorageResources, StorageMakesNoFileAndHoldsNoDescriptor) {
    const TempFolder runtime_folder;
    const RuntimeFolder runtime(runtime_folder.path());
    const auto before = open_descriptors();
    {
        const FileStorage storage;
        EXPECT_EQ(open_descriptors(), before);
    }
    EXPECT_TRUE(std::filesystem::is_empty(runtime_folder.path()));
}

} // namespace
