#include "app/app_exister.h"

#include <unistd.h>

namespace {

constexpr int k_connect_ms = 1000;
constexpr char k_wake_up = '\x07';

} // namespace

// The server lives in the temporary folder under a name that holds the user id, so every
// program started by the same user finds it, whatever folder it was started from.
APP_EXISTER::APP_EXISTER(const QString& event_name) : name(event_name + "." + QString::number(getuid())) {
    running_instance.connectToServer(name);
    running_instance.waitForConnected(k_connect_ms);
}

void APP_EXISTER::post_files_handover() {
    running_instance.write(&k_wake_up, 1);
    running_instance.waitForBytesWritten(k_connect_ms);
    running_instance.disconnectFromServer();
}

void APP_EXISTER::listen_for_handovers(std::function<void()> wake) {
    QLocalServer::removeServer(name); // a socket nobody answers on is left from a killed instance
    server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        qWarning("talvex2: the hand-over channel %s cannot be opened: %s", qPrintable(name),
                 qPrintable(server->errorString()));
        return;
    }
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this, wake] {
        while (auto* connection = server->nextPendingConnection()) {
            QObject::connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
            // The wake-up byte comes after ".files" has been written.
            QObject::connect(connection, &QLocalSocket::readyRead, connection, [connection, wake] {
                if (!connection->readAll().isEmpty())
                    wake();
            });
        }
    });
}
