#pragma once

// Which packages of the input folder are complete. A package counts as complete once it has been
// closed after writing, moved in or found by a scan, and its size and modification time have then
// stayed the same for the settle time: a package still arriving over a slow link is never taken.
// Plain bookkeeping: the clock and the look at the file are handed in, so that tests drive it
// without a file system. A look may be answered later (a package on a share is looked at on a
// worker, as a share that stops answering would hold up the watcher): the package then waits for
// its answer.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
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

// What a look at a package found: its state, nothing when it is gone or no longer a plain file, or
// that the look was asked for and its answer comes later.
struct PackageLook {
    PackageLook(std::optional<PackageState> state) : state(state) {}
    static PackageLook asked() {
        PackageLook look(std::nullopt);
        look.later = true;
        return look;
    }
    std::optional<PackageState> state;
    bool later = false;
};

class SettlingPackages {
public:
    using Clock = std::chrono::steady_clock;
    using Look = std::function<PackageLook(const std::string& path)>;

    SettlingPackages(Clock::duration settle, Look look);

    // The package was closed after writing, moved in or found by a scan: its settle time starts
    // again from now, also when it was ready already.
    void noticed(const std::string& path, Clock::time_point now);

    // Looks again at the packages whose settle time is over: unchanged ones become ready, changed
    // ones wait the settle time once more, gone ones are forgotten and returned.
    std::vector<std::string> check(Clock::time_point now);

    // The answer to a look asked for: taken as check and noticed take what they look at. True when
    // the package is gone and forgotten; an answer no package waits for is ignored.
    bool answered(const std::string& path, std::optional<PackageState> state, Clock::time_point now);

    // When check has something to do next; nothing while no package waits but for an answer.
    std::optional<Clock::time_point> next_check() const;

    bool has_ready() const { return !ready.empty(); }

    // The ready packages, sorted, each with the state it kept for the settle time; they leave the
    // bookkeeping until they are noticed again.
    std::map<std::string, PackageState> take_ready();

private:
    struct Waiting {
        std::optional<PackageState> state; // none until the first look is answered
        Clock::time_point due;
        bool asking = false; // a look was asked for and is not answered yet
    };

    enum class Outcome { waits, ready, gone };
    // Takes what a look at a waiting package found.
    Outcome compare(const std::string& path, Waiting& package, std::optional<PackageState> state,
                    Clock::time_point now);

    Clock::duration settle;
    Look look;
    std::unordered_map<std::string, Waiting> waiting;
    std::map<std::string, PackageState> ready;
};
