#pragma once

// The two questions every program answers the same way, before it starts anything else (so the
// desktop programs answer them without a display), and the taking apart of the core programs'
// command lines.

#include <span>
#include <string>
#include <vector>

namespace lib {

// Prints usage for "--help" or "-h", or name_and_version for "--version", to standard output, for
// the first of them before a "--" (after which every argument is a name). True when it answered one
// of them: the program then ends with exit code 0.
bool answer_help_or_version(int argc, char** argv, const char* name_and_version, const char* usage);

// An option a program takes: its long name ("to" for --to) and its one-letter name, either may be
// missing (nullptr, 0); key tells the program which it is.
struct OptionSpec {
    const char* name;
    char letter;
    bool takes_value;
    int key;
};

// An option as given, with its name as written ("--to" or "-o") and its value (empty when it takes
// none).
struct GivenOption {
    int key;
    std::string name;
    std::string value;
};

struct CommandLine {
    std::vector<GivenOption> options;  // in the order given
    std::vector<std::string> operands; // the other arguments, in the order given
};

// Takes arguments (without the program's name) apart as getopt_long does: options and operands in any
// order; "--" ends the options, so that a name beginning with '-' follows it ("-" alone is an
// operand); a value follows its option as the next argument, even one beginning with '-' ("--retry
// -5"), or after '=' ("--to=/data"), or right after a letter ("-o/data/x.las"); letters without values
// go together ("-ab"); a long name may be shortened while it stays unambiguous ("--wat"). Throws
// std::invalid_argument with a message for the user ("неизвестный параметр --x", "после --to нужно
// значение", "--watch не принимает значения"). Uses getopt_long's own state: one caller at a time.
CommandLine parse_command_line(const std::vector<std::string>& arguments, std::span<const OptionSpec> specs);

} // namespace lib
