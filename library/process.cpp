#include "library/process.h"

#include "library/io/file_descriptor.h"
#include "library/strworks.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace lib {

namespace {

// The program's folder without its trailing '/'; "/" for a program at the root, and empty (the
// caller's own folder) for a bare name.
std::string folder_of(const std::string& program) {
    const auto slash = program.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : program.substr(0, slash);
}

// The child changes folder before it starts the program, so a relative program path is made
// absolute first.
std::string absolute(const std::string& program) {
    if (program.starts_with('/'))
        return program;
    char here[PATH_MAX];
    return getcwd(here, sizeof here) != nullptr ? std::string(here) + "/" + program : program;
}

// The caller's environment with the additions, each replacing a variable of the same name.
std::vector<char*> environment_with(const std::vector<std::string>& additions) {
    std::vector<char*> result;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view entry(*variable);
        const auto same_name = [&](const std::string& addition) {
            const auto name_end = addition.find('=');
            return name_end != std::string::npos && entry.starts_with(addition.substr(0, name_end + 1));
        };
        if (std::none_of(additions.begin(), additions.end(), same_name))
            result.push_back(*variable);
    }
    for (const std::string& addition : additions)
        result.push_back(const_cast<char*>(addition.c_str()));
    result.push_back(nullptr);
    return result;
}

int exit_code_of(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads what the program wrote on its standard error, keeping the first limit bytes; gives what
// read gave: 0 at the end, below 0 when nothing is there yet (or on an error).
ssize_t read_error_text(int pipe, std::size_t limit, std::string& text) {
    char buffer[4096];
    const ssize_t got = read(pipe, buffer, sizeof buffer);
    if (got > 0)
        text.append(buffer, std::min(static_cast<std::size_t>(got), limit - std::min(limit, text.size())));
    return got;
}

bool pipe_finished(ssize_t got) {
    return got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN);
}

// Waits for the child while reading its standard error (error_pipe, when open), killing it at the
// time limit. The child's end is seen through a process descriptor where the system gives one,
// else looked for ten times a second.
void await_program(pid_t child, io::FileDescriptor error_pipe, const ProgramLimits& limits, ProgramRun& run) {
    using Clock = std::chrono::steady_clock;
    const bool limited = limits.time_limit.count() > 0;
    const auto deadline = Clock::now() + limits.time_limit;
    const io::FileDescriptor process(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
    while (true) {
        pollfd watched[2];
        nfds_t count = 0;
        if (error_pipe.is_open())
            watched[count++] = {error_pipe.get(), POLLIN, 0};
        if (process.is_open())
            watched[count++] = {process.get(), POLLIN, 0};
        int timeout = process.is_open() ? -1 : 100;
        if (limited) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            const int remaining = static_cast<int>(std::clamp<std::int64_t>(left, 0, INT_MAX));
            timeout = timeout < 0 ? remaining : std::min(timeout, remaining);
        }
        if (poll(watched, count, timeout) > 0 && error_pipe.is_open() && watched[0].revents != 0 &&
            pipe_finished(read_error_text(error_pipe.get(), limits.error_text_size, run.error_text))) {
            error_pipe.close();
        }
        int status = 0;
        const pid_t waited = waitpid(child, &status, WNOHANG);
        if (waited == child) {
            run.ended = true;
            run.exit_code = exit_code_of(status);
            break;
        }
        if (waited < 0 && errno != EINTR)
            break; // its end can no longer be seen: the failure is reported, not taken for success
        if (limited && Clock::now() >= deadline) {
            kill(-child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            run.ended = run.timed_out = true;
            run.exit_code = exit_code_of(status);
            break;
        }
    }
    // What the program wrote just before it ended.
    while (error_pipe.is_open() &&
           read_error_text(error_pipe.get(), limits.error_text_size, run.error_text) > 0) {
    }
}

// Starts the program in a process group of its own, which the run ends with it, and bound to this
// thread: the system kills it when the thread (or the whole program) ends, so that an archiver never
// outlives a killed run and goes on writing into a work folder another run uses. Standard input and
// output are /dev/null, standard error goes to error_pipe (or /dev/null when it is -1); no other
// descriptor is inherited, since an open data file would otherwise keep its lock. Gives the child's
// process id, or -1 when the program could not be started.
pid_t start_child(const std::string& path, const std::string& folder, int error_pipe,
                  const std::vector<char*>& argv, const std::vector<char*>& environment) {
    int exec_report[2] = {-1, -1}; // the child's errno when it could not start the program
    if (pipe2(exec_report, O_CLOEXEC) != 0)
        return -1;
    io::FileDescriptor report_read(exec_report[0]);
    io::FileDescriptor report_write(exec_report[1]);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        // Only calls that are safe between fork and exec in a program with threads.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127); // the parent ended before the death signal was set
        const int null_in = open("/dev/null", O_RDONLY);
        const int null_out = open("/dev/null", O_WRONLY);
        dup2(null_in, STDIN_FILENO);
        dup2(null_out, STDOUT_FILENO);
        dup2(error_pipe >= 0 ? error_pipe : null_out, STDERR_FILENO);
        syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
        int error = chdir(folder.c_str()) == 0 ? 0 : errno;
        if (error == 0) {
            execve(path.c_str(), argv.data(), environment.data());
            error = errno;
        }
        [[maybe_unused]] const auto written = write(report_write.get(), &error, sizeof error);
        _exit(127);
    }
    report_write.close();
    if (child < 0)
        return -1;
    setpgid(child, child); // also here, so that the group exists before anyone signals it
    int error = 0;
    ssize_t got = 0;
    while ((got = read(report_read.get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (got > 0) {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return -1;
    }
    return child;
}

} // namespace

ProgramRun run_program_limited(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& current_folder, const ProgramLimits& limits) {
    ProgramRun run;
    struct stat info {};
    if (stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return run;
    const std::string path = absolute(program);
    const std::string folder = current_folder.empty() ? folder_of(path) : current_folder;

    int pipe_ends[2] = {-1, -1};
    const bool capture = limits.error_text_size > 0;
    if (capture && pipe2(pipe_ends, O_CLOEXEC) != 0)
        return run;
    io::FileDescriptor error_pipe(pipe_ends[0]);
    io::FileDescriptor child_error(pipe_ends[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    auto environment = environment_with(limits.environment);

    const pid_t child = start_child(path, folder, capture ? child_error.get() : -1, argv, environment);
    run.started = child > 0;
    child_error.close();
    if (capture)
        fcntl(error_pipe.get(), F_SETFL, O_NONBLOCK);
    if (run.started) {
        await_program(child, std::move(error_pipe), limits, run);
        kill(-child, SIGKILL); // whatever it started and left behind
    }
    return run;
}

bool run_program(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& current_folder, bool /*with_console*/, int* exit_code) {
    const ProgramRun run = run_program_limited(program, arguments, current_folder, {});
    if (run.ended && exit_code != nullptr)
        *exit_code = run.exit_code;
    return run.ended;
}

bool run_program(const std::string& program, std::string_view arguments, const std::string& current_folder,
                 bool with_console) {
    StringContainer tokens;
    tokens.split(arguments, ' ');
    std::vector<std::string> list;
    for (std::int32_t i = 0; i < tokens.count(); ++i)
        list.push_back(tokens.get(i));
    return run_program(program, list, current_folder, with_console);
}

} // namespace lib
