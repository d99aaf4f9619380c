#include "app/app_exister.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

#include <unistd.h>

namespace {

constexpr char k_answer = 'A';
constexpr int k_length_bytes = 4;
constexpr int k_retry_ms = 50;

QByteArray frame(const std::string& path) {
    const auto length = static_cast<quint32>(path.size());
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(static_cast<char>((length >> shift) & 0xFF));
    return bytes + QByteArray::fromStdString(path);
}

// The paths of the complete frames at the front of the buffer, taken out of it.
std::vector<std::string> take_frames(QByteArray& buffer) {
    std::vector<std::string> paths;
    while (buffer.size() >= k_length_bytes) {
        quint32 length = 0;
        for (int i = 0; i < k_length_bytes; ++i)
            length = (length << 8) | static_cast<unsigned char>(buffer[i]);
        if (static_cast<quint64>(buffer.size()) < k_length_bytes + static_cast<quint64>(length))
            break;
        paths.push_back(buffer.mid(k_length_bytes, static_cast<qsizetype>(length)).toStdString());
        buffer.remove(0, k_length_bytes + static_cast<qsizetype>(length));
    }
    return paths;
}

} // namespace

// The channel lies in the temporary folder under a name made of the user id and a digest of the
// state folder: a local socket path has room for about a hundred bytes only.
APP_EXISTER::APP_EXISTER(const std::string& state_folder)
    : lock(QString::fromStdString(state_folder + ".instance.lock")),
      channel(QString("talvex2-%1-%2")
                  .arg(getuid())
                  .arg(QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(state_folder),
                                                                    QCryptographicHash::Sha256)
                                               .toHex()
                                               .left(24)))) {
    lock.setStaleLockTime(0); // stale only when its process is gone, however long it has run
    lock.tryLock(0);
}

std::string APP_EXISTER::hand_over(const std::vector<std::string>& paths, std::chrono::milliseconds wait) {
    const auto messages = paths.empty() ? std::vector<std::string>{""} : paths;
    QDeadlineTimer deadline(wait.count());
    QLocalSocket running;
    // The first instance may still be making its window: it opens the channel once the window is up.
    for (;;) {
        running.connectToServer(channel);
        if (running.waitForConnected(k_retry_ms))
            break;
        if (lock.tryLock(0))
            return "";
        if (deadline.hasExpired())
            return "запущенная программа не открыла канал передачи " + channel.toStdString() + ": " +
                   running.errorString().toStdString();
        QThread::msleep(k_retry_ms);
    }
    for (const auto& message : messages)
        running.write(frame(message));
    qsizetype answered = 0;
    while (answered < static_cast<qsizetype>(messages.size())) {
        if (running.bytesAvailable() == 0 &&
            !running.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return "окно запущенной программы не подтвердило приём (" + running.errorString().toStdString() +
                   ")";
        answered += running.readAll().count(k_answer);
    }
    running.disconnectFromServer();
    return "";
}

std::string APP_EXISTER::listen_for_handovers(std::function<void(const std::string&)> receive) {
    QLocalServer::removeServer(channel); // the lock holder alone: a socket left by a killed instance
    server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(channel))
        return "канал передачи пакетов " + channel.toStdString() +
               " не открыт: " + server->errorString().toStdString();
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this, receive] {
        while (auto* connection = server->nextPendingConnection()) {
            QObject::connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(connection, &QLocalSocket::readyRead, connection, [connection, buffer, receive] {
                buffer->append(connection->readAll());
                for (const auto& path : take_frames(*buffer)) {
                    receive(path);
                    connection->write(&k_answer, 1);
                }
                connection->flush();
            });
        }
    });
    return "";
}
