#pragma once

// SIGTERM (a logout, a shutdown, `kill`), SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal
// closed) end the program the way "Выход" does, not at once: the handler only records the signal,
// and the request reaches the user-interface thread through a socket pair.

#include <QObject>

#include <functional>

class QSocketNotifier;

class QuitSignals : public QObject {
public:
    // quit runs on the user-interface thread for each signal received. One object per program.
    explicit QuitSignals(std::function<void()> quit);
    ~QuitSignals() override;

private:
    QSocketNotifier* notifier;
};
