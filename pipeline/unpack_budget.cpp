#include "pipeline/unpack_budget.h"

#include <filesystem>
#include <utility>
#include <stdexcept>
#include <sys/statvfs.h>

namespace {

// The bytes of the regular files in the folder (the work folder is flat); 0 for a missing folder.
std::uint64_t folder_bytes(const std::string& folder) {
    std::uint64_t total = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code ignored;
        if (entry.is_regular_file(ignored)) {
            const auto size = entry.file_size(ignored);
            total += ignored ? 0 : size;
        }
    }
    return total;
}

} // namespace

UnpackBudget::UnpackBudget(std::string folder, std::uint64_t limit, std::uint64_t free_space_margin)
    : folder(std::move(folder)), byte_limit(limit), margin(free_space_margin) {}

void UnpackBudget::check(std::uint64_t coming) const {
    const auto written = folder_bytes(folder);
    if (written > byte_limit || coming > byte_limit - written)
        throw std::runtime_error("распакованные данные больше предела в " + std::to_string(byte_limit) +
                                 " байт (настройки unpack_ratio, unpack_min_mb, unpack_max_mb в talvex2.ini)");
    struct statvfs disk {};
    if (statvfs(folder.c_str(), &disk) != 0)
        return;
    const std::uint64_t free_bytes = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
    if (free_bytes < margin || coming > free_bytes - margin)
        throw std::runtime_error("на диске рабочей папки \"" + folder + "\" осталось бы меньше " +
                                 std::to_string(margin) +
                                 " байт свободного места (настройка free_space_margin_mb в talvex2.ini)");
}
