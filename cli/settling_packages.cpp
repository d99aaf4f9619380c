#include "cli/settling_packages.h"

#include "pipeline/package_kinds.h"

#include <algorithm>
#include <utility>

bool is_package_name(std::string_view name) {
    if (name.empty() || name.front() == '.')
        return false;
    return package_kind(name).has_value();
}

SettlingPackages::SettlingPackages(Clock::duration settle, Look look)
    : settle(settle), look(std::move(look)) {}

void SettlingPackages::noticed(const std::string& path, Clock::time_point now) {
    ready.erase(path);
    if (const auto state = look(path))
        waiting[path] = {*state, now + settle};
    else
        waiting.erase(path);
}

std::vector<std::string> SettlingPackages::check(Clock::time_point now) {
    std::vector<std::string> gone;
    for (auto entry = waiting.begin(); entry != waiting.end();) {
        auto& [path, package] = *entry;
        if (package.due > now) {
            ++entry;
            continue;
        }
        const auto state = look(path);
        if (state && *state == package.state) {
            ready.insert(path);
        } else if (state) {
            package = {*state, now + settle};
            ++entry;
            continue;
        } else {
            gone.push_back(path);
        }
        entry = waiting.erase(entry);
    }
    return gone;
}

std::optional<SettlingPackages::Clock::time_point> SettlingPackages::next_check() const {
    if (waiting.empty())
        return std::nullopt;
    return std::min_element(waiting.begin(), waiting.end(),
                            [](const auto& a, const auto& b) { return a.second.due < b.second.due; })
        ->second.due;
}

std::vector<std::string> SettlingPackages::take_ready() {
    std::vector<std::string> packages(ready.begin(), ready.end());
    ready.clear();
    return packages;
}
