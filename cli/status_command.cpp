#include "cli/status_command.h"

#include "cli/watch_status.h"

#include <cstdio>
#include <stdexcept>

namespace {

constexpr int k_healthy = 0;
constexpr int k_packages_failed = 1; // or a folder could not be looked through
constexpr int k_no_status = 2;
constexpr int k_not_watching = 3;

} // namespace

int print_watch_status(const std::string& status_file, bool json) {
    WatchStatus status;
    try {
        status = read_watch_status(status_file);
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "talvex2-unpack: %s\n", error.what());
        return k_no_status;
    }
    const bool running = watcher_running(status);
    std::fputs((json ? status_json(status, running) : status_text(status, running)).c_str(), stdout);
    if (!running)
        return k_not_watching;
    return status.failed.empty() && status.failing.empty() ? k_healthy : k_packages_failed;
}
