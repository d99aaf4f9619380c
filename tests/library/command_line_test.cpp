/*
 * Table-driven checks of lib::answer_help_or_version and lib::parse_command_line. Each case builds
 * the argument list, runs the call and compares what was printed or parsed with the table. For the
 * parser, an expected error means the call must throw std::invalid_argument with exactly that
 * message, and an empty one means it must not throw.
 */
#include "library/command_line.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Only the exact --help, -h and --version count, and the first of them wins. An unknown option
// before it does not stop the answer, and after "--" none is looked at and nothing is printed.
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
        // argv[0] is the program name, as in a real argument vector.
        std::vector<std::string> strings = {"p"};
        strings.insert(strings.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        std::string command_line;
        for (auto& text : strings) {
            // argv points into the strings' buffers, so strings must not change size while argv is
            // in use.
            argv.push_back(text.data());
            command_line += text + " ";
        }
        testing::internal::CaptureStdout();
        const bool answered =
            lib::answer_help_or_version(static_cast<int>(argv.size()), argv.data(), "p 2.0", "Usage: p\n");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << command_line;
        EXPECT_EQ(answered, c.answered) << command_line;
    }
}

// The command line as getopt_long takes it apart: values after '=', as the next argument (even one
// beginning with '-') or right after a letter; letters grouped; options and operands in any order;
// "--" ending the options; shortened long names; and the messages for what is wrong.
TEST(CommandLine, OptionsAndOperandsAsGetoptLongTakesThemApart) {
    // Each key equals the position of its spec, because the check below looks the spec up as
    // specs[option.key].
    enum Key { watch, status, settle, to, output, all, brief };
    // As the cases use them, each entry gives a long name, a letter (0 for none), whether the
    // option takes a value, and its key; the last two entries have only letters.
    const lib::OptionSpec specs[] = {
        {"watch", 0, false, watch},   {"status", 0, false, status},  {"settle", 0, true, settle},
        {"to", 0, true, to},          {"output", 'o', true, output}, {nullptr, 'a', false, all},
        {nullptr, 'b', false, brief},
    };
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> options; // name=value
        std::vector<std::string> operands;
        std::string error;
    } cases[] = {
        {{"--to=/data", "p.zreg"}, {"--to=/data"}, {"p.zreg"}, ""},
        {{"--to", "/data"}, {"--to=/data"}, {}, ""},
        {{"--to="}, {"--to="}, {}, ""},
        {{"-o/x.las"}, {"-o=/x.las"}, {}, ""},
        {{"-o", "/x.las"}, {"-o=/x.las"}, {}, ""},
        {{"--output=/x.las"}, {"--output=/x.las"}, {}, ""},
        {{"-ab"}, {"-a=", "-b="}, {}, ""},
        {{"-abo", "f"}, {"-a=", "-b=", "-o=f"}, {}, ""},
        {{"p.zreg", "--watch", "q.zreg"}, {"--watch="}, {"p.zreg", "q.zreg"}, ""},
        {{"--watch", "--", "-p.zreg", "--status"}, {"--watch="}, {"-p.zreg", "--status"}, ""},
        {{"-"}, {}, {"-"}, ""},
        {{"--settle", "-5"}, {"--settle=-5"}, {}, ""},
        {{"--settle=-5"}, {"--settle=-5"}, {}, ""},
        {{"-o", "-a"}, {"-o=-a"}, {}, ""},
        {{"--wat"}, {"--watch="}, {}, ""},
        {{}, {}, {}, ""},
        {{"--st"}, {"--status="}, {}, ""},
        {{"--s"}, {}, {}, "неизвестный параметр --s"}, // --status or --settle
        {{"--bogus=1"}, {}, {}, "неизвестный параметр --bogus"},
        {{"-x"}, {}, {}, "неизвестный параметр -x"},
        {{"--watch", "-ax"}, {}, {}, "неизвестный параметр -x"},
        {{"--to"}, {}, {}, "после --to нужно значение"},
        {{"--watch", "-o"}, {}, {}, "после -o нужно значение"},
        {{"-ao"}, {}, {}, "после -o нужно значение"},
        {{"--watch=yes"}, {}, {}, "--watch не принимает значения"},
    };
    for (const auto& c : cases) {
        std::string command_line;
        for (const auto& argument : c.arguments)
            command_line += argument + " ";
        SCOPED_TRACE(command_line);
        try {
            const auto line = lib::parse_command_line(c.arguments, specs);
            std::vector<std::string> options;
            for (const auto& option : line.options) {
                options.push_back(option.name + "=" + option.value);
                const auto& spec = specs[option.key];
                // Each parsed name must be the full form of its spec, so "--wat" is reported as
                // "--watch".
                EXPECT_TRUE((spec.name && option.name == std::string("--") + spec.name) ||
                            (spec.letter && option.name == std::string("-") + spec.letter))
                    << option.name;
            }
            EXPECT_EQ(options, c.options);
            EXPECT_EQ(line.operands, c.operands);
            // Reaching this line means the parse succeeded, which is right only for a case with no
            // expected error.
            EXPECT_EQ("", c.error);
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), c.error);
        }
    }
}

} // namespace
