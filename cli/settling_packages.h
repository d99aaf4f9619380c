#pragma once

// Which packages of the input folder are complete. A package counts as complete once it has been
// closed after writing, moved in or found by a scan, and its size and modification time have then
// stayed the same for the settle time: a package still arriving over a slow link is never taken.
// Plain bookkeeping: the clock and the look at the file are handed in, so that tests drive it
// without a file system.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A name the extraction job's scan takes as a package: not hidden, with the extension of a package
// kind (pipeline/package_kinds.h), in any case.
bool is_package_name(std::string_view name);

struct PackageState {
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const PackageState&) const = default;
};

class SettlingPackages {
public:
    using Clock = std::chrono::steady_clock;
    // Looks at a package on disk; nothing when it is gone or no longer a plain file.
    using Look = std::function<std::optional<PackageState>(const std::string& path)>;

    SettlingPackages(Clock::duration settle, Look look);

    // The package was closed after writing, moved in or found by a scan: its settle time starts
    // again from now, also when it was ready already.
    void noticed(const std::string& path, Clock::time_point now);

    // Looks again at the packages whose settle time is over: unchanged ones become ready, changed
    // ones wait the settle time once more, gone ones are forgotten and returned.
    std::vector<std::string> check(Clock::time_point now);

    // When check has something to do next; nothing while no package waits.
    std::optional<Clock::time_point> next_check() const;

    bool has_ready() const { return !ready.empty(); }

    // The ready packages, sorted; they leave the bookkeeping until they are noticed again.
    std::vector<std::string> take_ready();

private:
    struct Waiting {
        PackageState state;
        Clock::time_point due;
    };

    Clock::duration settle;
    Look look;
    std::unordered_map<std::string, Waiting> waiting;
    std::set<std::string> ready;
};
