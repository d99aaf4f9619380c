#include "pipeline/damaged_original.h"

#include "library/file_copy.h"
#include "realtime/file_storage.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

std::string stamp_of_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

} // namespace

std::string keep_damaged_original(const std::string& path) {
    const auto base = path + ".damaged-" + stamp_of_now();
    int error = EEXIST;
    for (int number = 1; number < 100 && error == EEXIST; ++number) {
        const auto kept = number == 1 ? base : base + "-" + std::to_string(number);
        if (::link(path.c_str(), kept.c_str()) == 0)
            return kept;
        error = errno;
        // A file system without links (or one that refuses them here) gets a copy.
        if (error != EEXIST && lib::copy_file(path, kept))
            return kept;
    }
    throw FileStorageException("Не удалось сохранить исходные байты повреждённого файла " + path + ": " +
                               std::strerror(error));
}
