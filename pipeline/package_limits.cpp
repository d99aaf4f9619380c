/*
 * Computes a package's unpack allowance in bytes, saturating at the largest value instead of
 * overflowing.
 */
#include "pipeline/package_limits.h"

#include <algorithm>
#include <limits>

std::uint64_t PackageLimits::unpack_limit(std::uint64_t package_size) const {
    constexpr auto k_most = std::numeric_limits<std::uint64_t>::max();
    const auto mebibytes = [](std::uint64_t count) { return count > (k_most >> 20) ? k_most : count << 20; };
    const auto ceiling = unpack_max_mb == 0 ? k_most : mebibytes(unpack_max_mb);
    if (unpack_ratio == 0)
        return ceiling;
    const auto by_ratio = package_size > k_most / unpack_ratio ? k_most : package_size * unpack_ratio;
    // The ceiling wins over the floor; e.g. a 10 MiB package at ratio 200 gives 2000 MiB, while
    // 100 KiB gives 20000 KiB, raised to 256 MiB.
    return std::min(std::max(by_ratio, mebibytes(unpack_min_mb)), ceiling);
}
