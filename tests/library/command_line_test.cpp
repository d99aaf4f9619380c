#include "library/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CommandLine, HelpOrVersionIsAnsweredForTheFirstOfThemBeforeTheEndOfOptions) {
    const struct {
        std::vector<std::string> arguments;
        bool answered;
        const char* output;
    } cases[] = {
        {{"--help"}, true, "Usage: p\n"},
        {{"-h"}, true, "Usage: p\n"},
        {{"--version"}, true, "p 2.0\n"},
        {{"a.zreg", "--to=x", "--version", "--help"}, true, "p 2.0\n"},
        {{"--bogus", "--help"}, true, "Usage: p\n"},
        {{"--", "--help"}, false, ""},
        {{"a.zreg", "--", "-h", "--version"}, false, ""},
        {{"--helpful", "-help", "--versions", "-v"}, false, ""},
        {{}, false, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> strings = {"p"};
        strings.insert(strings.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        std::string command_line;
        for (auto& text : strings) {
            argv.push_back(text.data());
            command_line += text + " ";
        }
        testing::internal::CaptureStdout();
        const bool answered = lib::answer_help_or_version(static_cast<int>(argv.size()), argv.data(), "p 2.0",
                                                          "Usage: p\n");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << command_line;
        EXPECT_EQ(answered, c.answered) << command_line;
    }
}

} // namespace
