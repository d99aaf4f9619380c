#pragma once

// What a writer of this system leaves when its process is killed before its file is in place: the
// temporary file of a DurableFile, made in a child process that ends without cleaning up.
// Header-only, so that the library's tests can use it.

#include "library/durable_file.h"

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Returns the path of the temporary file left beside target, holding bytes.
inline std::string leave_killed_temporary(const std::string& target, const std::string& bytes) {
    namespace fs = std::filesystem;
    const auto folder = fs::path(target).parent_path();
    std::set<fs::path> before;
    for (const auto& entry : fs::directory_iterator(folder))
        before.insert(entry.path());
    const pid_t child = fork();
    if (child == 0) {
        auto* file = new lib::DurableFile(target); // never destroyed: the process dies first
        file->write(bytes.data(), bytes.size());
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    for (const auto& entry : fs::directory_iterator(folder))
        if (!before.contains(entry.path()))
            return entry.path().string();
    throw std::runtime_error("no temporary file was left beside " + target);
}
