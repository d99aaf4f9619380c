#include "pipeline/well_file_index.h"

#include "library/durable_file.h"
#include "library/io/file_descriptor.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The first line of the index; an index of another version is an empty one. The index of the version
// before says nothing of time order: its entries are taken as files not known to be in time order.
constexpr const char* k_heading = "talvex2 well files 2";
constexpr const char* k_heading_without_order = "talvex2 well files 1";
// Longer than the coarsest clock of the file systems in use (2 s).
constexpr auto k_longest_clock_wait = std::chrono::seconds(3);

std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileIdentity identity_from(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            status.st_size, nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

// Waits until a file changed now in the folder of path gets a change time later than since: from
// then on every change to a file there shows in its times. False when that does not come in time.
bool file_clock_passed(const std::string& path, std::int64_t since) {
    const auto folder = path.substr(0, path.find_last_of('/') + 1);
    const lib::io::FileDescriptor probe(
        ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!probe.is_open())
        return false;
    const auto give_up = std::chrono::steady_clock::now() + k_longest_clock_wait;
    bool passed = false;
    while (!passed && std::chrono::steady_clock::now() < give_up) {
        struct stat status {};
        if (futimens(probe.get(), nullptr) != 0 || fstat(probe.get(), &status) != 0)
            break;
        passed = nanoseconds(status.st_ctim) > since && nanoseconds(status.st_mtim) > since;
        if (!passed)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return passed;
}

} // namespace

std::optional<FileIdentity> identity_of(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return identity_from(status);
}

WellFileIndex::WellFileIndex(std::string index_path) : index_path(std::move(index_path)) {
    std::ifstream in(this->index_path, std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || (line != k_heading && line != k_heading_without_order))
        return;
    const bool with_order = line == k_heading;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        FileIdentity identity;
        Entry entry;
        std::string path;
        fields >> entry.largest_time >> entry.records_end;
        if (with_order)
            fields >> entry.in_time_order;
        fields >> identity.device >> identity.inode >> identity.size >> identity.modified_ns >>
            identity.changed_ns;
        if (!fields || fields.get() != ' ' || !std::getline(fields, path) || path.empty())
            return;
        entries[path] = {identity, entry};
    }
}

std::optional<WellFileIndex::Entry> WellFileIndex::find(const std::string& path) const {
    const auto found = entries.find(path);
    if (found == entries.end() || identity_of(path) != found->second.first)
        return std::nullopt;
    return found->second.second;
}

void WellFileIndex::record(const std::string& path, Entry entry) {
    const auto identity = identity_of(path);
    if (!identity || path.find('\n') != std::string::npos ||
        !file_clock_passed(path, std::max(identity->modified_ns, identity->changed_ns))) {
        forget(path);
        return;
    }
    entries[path] = {*identity, entry};
    changed = true;
}

void WellFileIndex::forget(const std::string& path) {
    changed = entries.erase(path) > 0 || changed;
}

// A failed save leaves the index as it was on disk; its entries of files written since no longer
// match their files, so nothing is lost but the chance to append to them next time.
void WellFileIndex::save() {
    if (!changed)
        return;
    changed = false;
    std::ostringstream out;
    out << k_heading << '\n';
    for (const auto& [path, recorded] : entries) {
        const auto& [identity, entry] = recorded;
        out << entry.largest_time << ' ' << entry.records_end << ' ' << entry.in_time_order << ' '
            << identity.device << ' ' << identity.inode << ' ' << identity.size << ' ' << identity.modified_ns
            << ' ' << identity.changed_ns << ' ' << path << '\n';
    }
    const auto bytes = out.str();
    try {
        lib::DurableFile file(index_path);
        file.write(bytes.data(), bytes.size());
        file.commit();
    } catch (const std::runtime_error&) {
    }
}
