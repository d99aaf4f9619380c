#pragma once

// Starting an external program and waiting for it to end. None of them throws for a missing
// program or folder.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lib {

// Runs the program and waits for it to end; true when it could be started and its end was seen
// (false also when waiting for it failed). When exit_code is given it receives the program's exit
// code (128 + the signal number when a signal ended it), set only when true is returned. An empty
// current folder means the program's own folder. The program's output goes to /dev/null;
// with_console has no meaning here and is accepted for the callers' sake.
bool run_program(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& current_folder, bool with_console, int* exit_code = nullptr);

// What run_program_limited may let a program do.
struct ProgramLimits {
    std::chrono::milliseconds time_limit{0}; // the program is killed after this long; 0: no limit
    std::size_t error_text_size = 0;         // bytes of its standard error kept; 0: all to /dev/null
    std::vector<std::string> environment;    // "NAME=value" added to (or replacing in) its environment
};

// How a program run by run_program_limited ended.
struct ProgramRun {
    bool started = false;   // false: it could not be started, and nothing else is set
    bool ended = false;     // its end was seen (false when waiting for it failed)
    bool timed_out = false; // it ran past the time limit and was killed (ended is true too)
    int exit_code = -1;     // when ended: the exit code, or 128 + the signal that ended it
    std::string error_text; // the start of what it wrote on its standard error
};

// run_program within the limits; the program's standard output goes to /dev/null. The program runs
// in a process group of its own, which is killed once it has ended (or at the time limit), and it
// dies with the thread that started it, so that it never outlives a killed caller.
ProgramRun run_program_limited(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& current_folder, const ProgramLimits& limits);

// The same with the arguments as one command-line text: split at blanks, a token that starts with
// a double quote running to the next double quote ("e \"a b.7z\" -r").
bool run_program(const std::string& program, std::string_view arguments, const std::string& current_folder,
                 bool with_console);

} // namespace lib
