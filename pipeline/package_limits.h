#pragma once

// What one package may take while it is unpacked, kept with the folder settings in "talvex2.ini",
// section "options", under the names of the fields. A package may unpack to unpack_ratio times its
// own size, but never less than unpack_min_mb nor more than unpack_max_mb; the disk of the work
// folder always keeps free_space_margin_mb free; the archiver is ended after archiver_timeout_s.
// Station packages of drilling records shrink about five to thirty times, so the defaults leave a
// wide margin above any real package while a few kilobytes of hostile input cannot fill the disk.
// 0 means no limit: no bound by the package's size (unpack_ratio), no floor (unpack_min_mb), no
// ceiling (unpack_max_mb), no free space kept (free_space_margin_mb), no time limit
// (archiver_timeout_s).

#include <chrono>
#include <cstdint>

struct PackageLimits {
    std::uint64_t unpack_ratio = 200;
    std::uint64_t unpack_min_mb = 256;
    std::uint64_t unpack_max_mb = 16384;
    std::uint64_t free_space_margin_mb = 512;
    std::uint64_t archiver_timeout_s = 1800;

    // The bytes a package of this size may unpack to.
    std::uint64_t unpack_limit(std::uint64_t package_size) const;
    std::uint64_t free_space_margin() const { return free_space_margin_mb << 20; }
    std::chrono::seconds archiver_timeout() const { return std::chrono::seconds(archiver_timeout_s); }
};
