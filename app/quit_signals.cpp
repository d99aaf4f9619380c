/*
 * One handler for SIGTERM, SIGINT and SIGHUP writes a byte into a socket pair. A QSocketNotifier
 * on the other end reads that byte on the user-interface thread and calls quit. The pair is a
 * file-scope array, so only one object can exist at a time.
 */
#include "app/quit_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int k_signals[] = {SIGTERM, SIGINT, SIGHUP};

// The socket pair: the handler writes into [0], the user-interface thread reads [1].
int pair[2] = {-1, -1};

void on_signal(int) {
    // write may change errno, so it is restored to leave the interrupted code's errno intact.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(pair[0], &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(std::function<void()> quit) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        throw std::runtime_error("talvex2: не удалось создать пару сокетов для сигналов завершения");
    notifier = new QSocketNotifier(pair[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [quit = std::move(quit)] {
        char byte = 0;
        // One byte is read per activation, so each signal yields one quit call.
        if (::read(pair[1], &byte, 1) == 1)
            quit();
    });
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int number : k_signals)
        sigaction(number, &action, nullptr);
}

QuitSignals::~QuitSignals() {
    struct sigaction action {};
    // Default handling returns before the sockets close, so a later signal never writes to a
    // closed descriptor.
    action.sa_handler = SIG_DFL;
    for (const int number : k_signals)
        sigaction(number, &action, nullptr);
    delete notifier;
    ::close(pair[0]);
    ::close(pair[1]);
    pair[0] = pair[1] = -1;
}
