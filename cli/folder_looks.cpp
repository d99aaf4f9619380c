/*
 * Runs each folder look on a detached thread and hands what it found back to the owning thread
 * through an eventfd. start enters the folder in in_hand with its deadline. The worker appends its
 * folder and Found to the shared Ended list under the lock and raises the eventfd counter.
 * take_found empties that list, clears in_hand for those folders and runs each Found on the
 * calling thread. in_hand has no lock, so every method must be called from that one thread; only
 * the worker bodies run elsewhere.
 */
#include "cli/folder_looks.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>

struct FolderLooks::Ended {
    std::mutex lock;
    std::vector<std::pair<std::string, Found>> looks; // folder, what its look found
    lib::io::FileDescriptor event;
};

FolderLooks::FolderLooks(Clock::duration time_limit)
    : time_limit(time_limit), ended(std::make_shared<Ended>()) {
    // Non-blocking, so take_found's read returns at once instead of waiting when the counter is
    // already zero.
    ended->event = lib::io::FileDescriptor(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!ended->event.is_open())
        throw std::runtime_error(std::string("не удалось создать eventfd: ") + std::strerror(errno));
}

bool FolderLooks::start(const std::string& folder, Look look, Clock::time_point now) {
    if (running(folder))
        return false;
    in_hand[folder] = {now + time_limit};
    // The lambda holds its own copy of the shared_ptr, so Ended outlives this object for a worker
    // that ends later.
    std::thread([ended = ended, folder, look = std::move(look)] {
        Found found;
        try {
            found = look();
        } catch (const std::exception&) {
            // A look reports what it could not do through what it found; this leaves nothing to do.
        }
        const std::lock_guard hold(ended->lock);
        ended->looks.emplace_back(folder, std::move(found));
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(ended->event.get(), &one, sizeof one);
    }).detach();
    return true;
}

int FolderLooks::descriptor() const {
    return ended->event.get();
}

void FolderLooks::take_found() {
    std::vector<std::pair<std::string, Found>> looks;
    {
        const std::lock_guard hold(ended->lock);
        std::uint64_t count = 0;
        // The counter is cleared and the list taken under one lock. A worker finishing afterwards
        // both appends and raises the counter again, so the descriptor stays readable until its
        // entry is taken.
        [[maybe_unused]] const auto read = ::read(ended->event.get(), &count, sizeof count);
        looks.swap(ended->looks);
    }
    for (auto& [folder, found] : looks) {
        in_hand.erase(folder);
        if (found)
            found();
    }
}

std::vector<std::string> FolderLooks::overdue(Clock::time_point now) {
    std::vector<std::string> folders;
    for (auto& [folder, look] : in_hand) {
        if (!look.told && now >= look.limit) {
            look.told = true;
            folders.push_back(folder);
        }
    }
    return folders;
}

std::optional<FolderLooks::Clock::time_point> FolderLooks::next_limit() const {
    std::optional<Clock::time_point> next;
    for (const auto& [folder, look] : in_hand)
        if (!look.told && (!next || look.limit < *next))
            next = look.limit;
    return next;
}
