#pragma once

// Runs built programs of the project (from the bin folder that TALVEX_BIN names) with their
// standard output and standard error captured, one at a time or several at once.

#include "tests/support/temp_folder.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

struct ProgramRun {
    int exit_code = -1;
    std::string output;
    std::string errors;
};

inline std::string bin_folder() {
    const char* bin = std::getenv("TALVEX_BIN");
    if (!bin)
        throw std::runtime_error("TALVEX_BIN does not name the folder of the built programs");
    return std::string(bin) + "/";
}

inline std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// A program started in folder with the arguments, its standard output and standard error written to
// folder + capture + ".stdout" and ".stderr"; environment holds "NAME=value" settings for it.
class StartedProgram {
public:
    StartedProgram(const std::string& folder, const std::string& program,
                   const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment = {}, const std::string& capture = "")
        : captures(folder + capture) {
        std::string command = "cd " + quoted(folder) + " && exec env";
        for (const auto& setting : environment)
            command += " " + quoted(setting);
        command += " " + quoted(program);
        for (const auto& argument : arguments)
            command += " " + quoted(argument);
        command += " >" + quoted(captures + ".stdout") + " 2>" + quoted(captures + ".stderr");
        const char* shell_arguments[] = {"sh", "-c", command.c_str(), nullptr};
        if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, const_cast<char**>(shell_arguments), environ) !=
            0)
            throw std::runtime_error("cannot start " + program);
    }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;
    ~StartedProgram() {
        if (child > 0)
            wait();
    }

    // Ends the program at once, as a crash or a power cut would; wait() then reaps it.
    void kill() { ::kill(child, SIGKILL); }

    // Waits for the program to end.
    ProgramRun wait() {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        child = 0;
        ProgramRun run;
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.output = read_file(captures + ".stdout");
        run.errors = read_file(captures + ".stderr");
        return run;
    }

private:
    std::string captures;
    pid_t child = 0;
};

// Runs program with the arguments in folder (its captures are written there too) and waits for it;
// environment holds "NAME=value" settings for the program.
inline ProgramRun run_program_in(const std::string& folder, const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment = {}) {
    return StartedProgram(folder, program, arguments, environment).wait();
}
