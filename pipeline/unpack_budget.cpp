/*
 * Keeps a running count of the bytes in the work folder while a package unpacks, and refuses any
 * write that would pass the package's byte limit or leave less than the margin free on the disk.
 * The constructor starts from what the folder already holds, spend checks each write before
 * counting it, and after every 64 MiB counted measure re-reads the folder so the count follows the
 * real files.
 */
#include "pipeline/unpack_budget.h"

#include <filesystem>
#include <stdexcept>
#include <sys/statvfs.h>
#include <utility>

namespace {

// The bytes of the regular files in the folder (the work folder is flat); 0 for a missing folder.
std::uint64_t folder_bytes(const std::string& folder) {
    std::uint64_t total = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code ignored;
        if (entry.is_regular_file(ignored))
            total += regular_file_size(entry.path());
    }
    return total;
}

// How many bytes may be counted before the folder is measured again.
constexpr std::uint64_t k_measure_interval = 64 << 20;

} // namespace

UnpackBudget::UnpackBudget(std::string folder, std::uint64_t limit, std::uint64_t free_space_margin)
    : folder(std::move(folder)), byte_limit(limit), margin(free_space_margin),
      held(folder_bytes(this->folder)) {}

void UnpackBudget::spend(std::uint64_t bytes, const std::string& file) {
    check(bytes, file);
    held += bytes;
    since_measure += bytes;
    if (since_measure >= k_measure_interval)
        measure();
}

void UnpackBudget::measure() {
    held = folder_bytes(folder);
    since_measure = 0;
    // check(0) throws when the folder already passes the limit or the disk margin.
    check(0);
}

void UnpackBudget::check(std::uint64_t coming, const std::string& file) const {
    const auto of_file = file.empty() ? std::string() : "файл \"" + file + "\": ";
    // The first test keeps held within the limit so the subtraction cannot wrap; e.g. with limit
    // 100 and held 90, 20 coming bytes throw and 10 pass.
    if (held > byte_limit || coming > byte_limit - held)
        throw std::runtime_error(
            of_file + "распакованные данные больше предела в " + std::to_string(byte_limit) +
            " байт (настройки unpack_ratio, unpack_min_mb, unpack_max_mb в talvex2.ini)");
    struct statvfs disk {};
    // When the disk cannot be queried, only the byte limit applies.
    if (statvfs(folder.c_str(), &disk) != 0)
        return;
    const std::uint64_t free_bytes = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
    if (free_bytes < margin || coming > free_bytes - margin)
        throw std::runtime_error(of_file + "на диске рабочей папки \"" + folder + "\" осталось бы меньше " +
                                 std::to_string(margin) +
                                 " байт свободного места (настройка free_space_margin_mb в talvex2.ini)");
}

UnpackBudget package_budget(const std::string& package, const std::string& work_folder,
                            const PackageLimits& limits) {
    return UnpackBudget(work_folder, limits.unpack_limit(regular_file_size(package)),
                        limits.free_space_margin());
}

std::uint64_t regular_file_size(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // 0 when the size cannot be read, e.g. for a missing package.
    return error ? 0 : size;
}
