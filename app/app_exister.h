#pragma once

// The single-instance guard: a per-user local server named after the instance event. The first
// instance listens on it; a later start finds it answering and only wakes the running window,
// which then takes the package path left in ".files". A socket left behind by an instance that
// was killed answers nobody and is replaced.

#include <QLocalServer>
#include <QLocalSocket>

#include <functional>
#include <memory>

class APP_EXISTER {
public:
    explicit APP_EXISTER(const QString& event_name);
    APP_EXISTER(const APP_EXISTER&) = delete;
    APP_EXISTER& operator=(const APP_EXISTER&) = delete;

    // Another instance was running when the guard was made.
    bool exists() const { return running_instance.state() == QLocalSocket::ConnectedState; }

    // A later start: wakes the running instance (after ".files" has been written).
    void post_files_handover();

    // The first instance: calls wake on the user-interface thread for every wake-up received.
    void listen_for_handovers(std::function<void()> wake);

private:
    QString name;
    QLocalSocket running_instance;
    std::unique_ptr<QLocalServer> server;
};
