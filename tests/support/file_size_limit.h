#pragma once

// Faults of the file system injected through this process's resource limits, whoever runs the test
// (permissions do not bind the superuser). Header-only, for tests that do not link the support
// library.

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

// Makes every file write of this process fail beyond limit bytes of a file, as a full disk does,
// until it goes out of scope.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &saved);
        previous_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved{};
    void (*previous_handler)(int) = nullptr;
};

// Makes every further open of this process fail, as running out of descriptors does, until it goes
// out of scope; descriptors already open stay usable.
class NoMoreOpenFiles {
public:
    NoMoreOpenFiles() {
        getrlimit(RLIMIT_NOFILE, &saved);
        const int lowest_free = dup(0);
        close(lowest_free);
        rlimit lowered = saved;
        lowered.rlim_cur = static_cast<rlim_t>(lowest_free);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~NoMoreOpenFiles() { setrlimit(RLIMIT_NOFILE, &saved); }
    NoMoreOpenFiles(const NoMoreOpenFiles&) = delete;
    NoMoreOpenFiles& operator=(const NoMoreOpenFiles&) = delete;

private:
    rlimit saved{};
};
