/*
 * Checks that TextSink leaves the output file untouched until close, and that a sink destroyed
 * without close leaves neither partial output nor any extra file in the folder.
 */
#include "export/text_sink.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::size_t files_in(const std::string& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(TextSink, TheOutputIsReplacedOnlyByAWholeExport) {
    TempFolder folder;
    const auto output = folder.write("out.las", "the export before");
    {
        TextSink unfinished(output);
        unfinished.put(std::string(3 << 20, 'x')); // more than its buffer: some of it reached the disk
    }
    EXPECT_EQ(read_file(output), "the export before");
    EXPECT_EQ(files_in(folder.path()), 1u) << "nothing left over";

    TextSink finished(output);
    finished.put("new");
    finished.put('!');
    // Even after the puts, the old content stays until close.
    EXPECT_EQ(read_file(output), "the export before");
    finished.close();
    EXPECT_EQ(read_file(output), "new!");
    EXPECT_EQ(files_in(folder.path()), 1u);
}

} // namespace
