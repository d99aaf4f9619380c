#pragma once

// A built program of the project started in the background, for programs that stay running: its
// standard output and standard error go to files beside it, its resource use is read from /proc,
// and it is killed if a test ends without stopping it.

#include "tests/cli/program_run.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <thread>
#include <unistd.h>

class BackgroundProgram {
public:
    // Starts program with the arguments; its captures are written to capture + ".stdout"/".stderr".
    BackgroundProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& capture)
        : output_file(capture + ".stdout"), errors_file(capture + ".stderr") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0)
            throw std::runtime_error("cannot start " + program);
    }
    ~BackgroundProgram() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    std::string output() const { return read_file(output_file); }
    std::string errors() const { return read_file(errors_file); }

    void signal(int number) const { kill(pid, number); }

    pid_t id() const { return pid; }

    // Waits for the program to end; its exit code, or -1 when a signal ended it.
    int wait() {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // User plus system time used so far, in clock ticks.
    long cpu_ticks() const {
        std::istringstream stat(read_file("/proc/" + std::to_string(pid) + "/stat"));
        std::string field;
        stat.ignore(1 << 16, ')'); // the program name may hold blanks
        long utime = 0, stime = 0;
        for (int i = 3; i <= 13; ++i)
            stat >> field;
        stat >> utime >> stime;
        return utime + stime;
    }

    // How often the program has gone to sleep waiting for something, so far.
    long wake_ups() const {
        std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:"))
                return std::stol(line.substr(line.find(':') + 1));
        return -1;
    }

private:
    std::string output_file, errors_file;
    pid_t pid = -1;
};

// Waits until the condition holds, looking every 20 ms; false if it still does not after `limit`,
// which is only a guard against a test that would hang.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
