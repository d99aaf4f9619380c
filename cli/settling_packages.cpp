/*
 * Decides when a package has stopped changing. noticed starts its wait, check looks again once the
 * settle time is over, and answered takes a look that came back later; check and answered pass the
 * result to compare, which moves unchanged packages to ready. A package with asking set is skipped
 * by check and next_check until its answer clears it.
 */
#include "cli/settling_packages.h"

#include "pipeline/package_kinds.h"

#include <iterator>
#include <utility>

bool is_package_name(std::string_view name) {
    if (name.empty() || name.front() == '.')
        return false;
    return package_kind(name).has_value();
}

SettlingPackages::SettlingPackages(Clock::duration settle, Look look)
    : settle(settle), look(std::move(look)) {}

void SettlingPackages::noticed(const std::string& path, Clock::time_point now) {
    // A package noticed again restarts its settle time even when it was already ready.
    ready.erase(path);
    const auto found = look(path);
    // Stored with no state, so the first answer can never equal it and starts a full settle time.
    if (found.later)
        waiting[path] = {std::nullopt, now, true};
    else if (found.state)
        waiting[path] = {found.state, now + settle};
    else
        waiting.erase(path);
}

SettlingPackages::Outcome SettlingPackages::compare(const std::string& path, Waiting& package,
                                                    std::optional<PackageState> state,
                                                    Clock::time_point now) {
    package.asking = false;
    // asking is cleared first, so after either caller the package is free for the next check.
    if (!state)
        return Outcome::gone;
    if (state == package.state) {
        ready[path] = *state;
        return Outcome::ready;
    }
    package = {state, now + settle};
    return Outcome::waits;
}

std::vector<std::string> SettlingPackages::check(Clock::time_point now) {
    std::vector<std::string> gone;
    for (auto entry = waiting.begin(); entry != waiting.end();) {
        auto& [path, package] = *entry;
        if (package.asking || package.due > now) {
            ++entry;
            continue;
        }
        const auto found = look(path);
        package.asking = found.later;
        // A look answered later leaves the package waiting with asking set.
        const auto outcome = found.later ? Outcome::waits : compare(path, package, found.state, now);
        if (outcome == Outcome::gone)
            gone.push_back(path);
        // Ready and gone packages leave waiting; changed ones and those awaiting an answer stay.
        entry = outcome == Outcome::waits ? std::next(entry) : waiting.erase(entry);
    }
    return gone;
}

bool SettlingPackages::answered(const std::string& path, std::optional<PackageState> state,
                                Clock::time_point now) {
    const auto entry = waiting.find(path);
    // An answer for a package that is no longer asking, because it settled or was noticed again
    // with a direct look, is ignored.
    if (entry == waiting.end() || !entry->second.asking)
        return false;
    const auto outcome = compare(path, entry->second, state, now);
    if (outcome != Outcome::waits)
        waiting.erase(entry);
    return outcome == Outcome::gone;
}

std::optional<SettlingPackages::Clock::time_point> SettlingPackages::next_check() const {
    std::optional<Clock::time_point> next;
    for (const auto& [path, package] : waiting)
        if (!package.asking && (!next || package.due < *next))
            next = package.due;
    return next;
}

std::map<std::string, PackageState> SettlingPackages::take_ready() {
    // ready is left empty, so each ready package is handed out once.
    return std::exchange(ready, {});
}
