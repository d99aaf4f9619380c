#include "pipeline/run_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>

namespace {

constexpr std::chrono::milliseconds k_retry_interval{100};

} // namespace

RunLock::RunLock(const std::string& work_folder, std::chrono::milliseconds wait) {
    const auto path = work_folder + ".lock";
    file = lib::io::FileDescriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file.is_open())
        throw std::runtime_error("Не удалось создать файл блокировки " + path + ": " + std::strerror(errno));
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const auto reason = std::string(std::strerror(errno));
            throw std::runtime_error("Не удалось заблокировать файл " + path + ": " + reason);
        }
        if (std::chrono::steady_clock::now() >= deadline)
            throw RunLockBusy("Распаковка уже идёт в другой программе (рабочая папка " + work_folder +
                              " занята, файл блокировки " + path + ")");
        std::this_thread::sleep_for(k_retry_interval);
    }
}
