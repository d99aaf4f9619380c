#pragma once

// Looks through folders that may lie on shares, each on a thread of its own, so that a share that
// stops answering (a hard-mounted NFS export whose server is gone, a hung FUSE process) never holds
// up the watcher: one look at a time per folder, a time limit after which the folder is told as not
// answering, and what the look found taken on the watcher's thread once it ends. A look that never
// ends keeps its folder from being looked at again, and is left behind when the watcher ends.

#include "library/io/file_descriptor.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FolderLooks {
public:
    using Clock = std::chrono::steady_clock;
    // What the watcher's thread does with what a look found.
    using Found = std::function<void()>;
    // The look itself, run on a worker; it must not touch what the watcher's thread uses meanwhile.
    using Look = std::function<Found()>;

    // Throws std::runtime_error when no event descriptor can be had.
    explicit FolderLooks(Clock::duration time_limit);
    FolderLooks(const FolderLooks&) = delete;
    FolderLooks& operator=(const FolderLooks&) = delete;

    // Starts the look at folder unless one is still running: false then.
    bool start(const std::string& folder, Look look, Clock::time_point now);
    bool running(const std::string& folder) const { return in_hand.contains(folder); }

    // Readable once a look has ended; then call take_found.
    int descriptor() const;
    // Does what the ended looks found, in the order they ended.
    void take_found();

    // The folders whose look has run past the time limit at now, each told once per look.
    std::vector<std::string> overdue(Clock::time_point now);
    // When the next look still within the limit passes it; none when no such look runs.
    std::optional<Clock::time_point> next_limit() const;

private:
    // Shared with the workers, which may outlive this object.
    struct Ended;
    struct InHand {
        Clock::time_point limit;
        bool told = false;
    };

    Clock::duration time_limit;
    std::shared_ptr<Ended> ended;
    std::map<std::string, InHand> in_hand;
};
