#include "library/command_line.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <stdexcept>

namespace lib {

bool answer_help_or_version(int argc, char** argv, const char* name_and_version, const char* usage) {
    // Only arguments before the first "--" are checked, so "prog -- --help" prints nothing and
    // returns false.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts(name_and_version);
            return true;
        }
    }
    return false;
}

namespace {

// getopt_long's return value for the long-only option specs[i]: above every letter.
constexpr int k_first_long_key = 256;

std::string name_of(const OptionSpec& spec) {
    return spec.name ? std::string("--") + spec.name : std::string("-") + spec.letter;
}

} // namespace

CommandLine parse_command_line(const std::vector<std::string>& arguments, std::span<const OptionSpec> specs) {
    // getopt_long starts reading at argv[1], so a first element is needed in front of the real
    // arguments.
    std::vector<std::string> texts = {"program"};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers point into the strings of texts, which is not resized afterwards, so they stay
    // valid for the whole parse.
    for (auto& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    // ':' first: a missing value is told apart from an unknown option.
    std::string letters = ":";
    std::vector<option> long_options;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const int has_value = specs[i].takes_value ? required_argument : no_argument;
        if (specs[i].letter != 0)
            letters += std::string(1, specs[i].letter) + (specs[i].takes_value ? ":" : "");
        if (specs[i].name != nullptr) {
            const int returned =
                specs[i].letter != 0 ? specs[i].letter : k_first_long_key + static_cast<int>(i);
            long_options.push_back({specs[i].name, has_value, nullptr, returned});
        }
    }
    // An all-zero entry ends getopt_long's table.
    long_options.push_back({});
    const auto spec_of = [&](int returned) -> const OptionSpec* {
        // A value of 258 with three or more specs maps to specs[2]; any lower value is looked up
        // as a letter.
        if (returned >= k_first_long_key && returned - k_first_long_key < static_cast<int>(specs.size()))
            return &specs[static_cast<std::size_t>(returned - k_first_long_key)];
        const auto found = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& spec) {
            return spec.letter != 0 && spec.letter == returned;
        });
        return found == specs.end() ? nullptr : &*found;
    };

    CommandLine line;
    optind = 0; // starts getopt_long afresh
    opterr = 0; // its messages are ours
    const int argc = static_cast<int>(texts.size());
    for (;;) {
        int long_index = -1; // set only for an option written with its long name
        const int returned =
            getopt_long(argc, argv.data(), letters.c_str(), long_options.data(), &long_index);
        if (returned == -1)
            break;
        if (returned != '?' && returned != ':') {
            const OptionSpec& spec = *spec_of(returned);
            // The name is the long form only when long_index was set; otherwise it is the letter,
            // even for a spec that also has a long name.
            line.options.push_back({spec.key,
                                    long_index >= 0 ? name_of(spec) : std::string("-") + spec.letter,
                                    optarg ? optarg : ""});
            continue;
        }
        // An error: the argument it ends on is the option itself, unless a letter inside a group was
        // (an unknown long name leaves optopt 0).
        const std::string written = argv[static_cast<std::size_t>(optind - 1)];
        const auto* spec = spec_of(optopt);
        const bool long_written = written.starts_with("--") && (spec ? spec->name != nullptr : optopt == 0);
        // "--to=x" is reported as "--to".
        const std::string name = long_written ? written.substr(0, written.find('='))
                                 : spec       ? std::string("-") + spec->letter
                                              : std::string("-") + static_cast<char>(optopt);
        if (returned == ':')
            throw std::invalid_argument("после " + name + " нужно значение");
        // A known option written long that ends in '?' rather than ':' was given a value it does
        // not take.
        if (spec && long_written)
            throw std::invalid_argument(name + " не принимает значения");
        throw std::invalid_argument("неизвестный параметр " + name);
    }
    // getopt_long moves the operands behind the options, so everything from optind on is an
    // operand.
    for (int i = optind; i < argc; ++i)
        line.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
    return line;
}

} // namespace lib
