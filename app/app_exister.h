#pragma once

// The single-instance guard of one state folder. The first start takes a lock file in the state
// folder and listens on a local channel named after the folder; a later start hands its package
// paths over that channel, one framed message each (its length, then the path in UTF-8), and the
// running window answers every message once the path is in its queue. Copies of the program with
// different state folders never meet. Only the holder of the lock removes a channel left behind by
// a killed instance.

#include <QLocalServer>
#include <QLockFile>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class APP_EXISTER {
public:
    // How long a later start waits for the running window to open its channel and to answer.
    static constexpr std::chrono::milliseconds k_default_wait{10000};

    // Takes the lock of the state folder (ending with '/') when no other instance holds it.
    explicit APP_EXISTER(const std::string& state_folder);
    APP_EXISTER(const APP_EXISTER&) = delete;
    APP_EXISTER& operator=(const APP_EXISTER&) = delete;

    // Another instance holds the state folder.
    bool exists() const { return !lock.isLocked(); }

    // A later start: hands the paths to the running instance (none: the window only comes to the
    // front) and waits for every answer. Empty when all were answered; otherwise why not. When the
    // running instance ends meanwhile and leaves the lock free, this start takes it and becomes the
    // first instance (exists() is then false, and nothing was handed over).
    std::string hand_over(const std::vector<std::string>& paths,
                          std::chrono::milliseconds wait = k_default_wait);

    // The first instance: receive runs on the user-interface thread for every path handed over (an
    // empty path: only come to the front); the path is answered once receive has returned. Empty
    // when the channel is open; otherwise why not.
    std::string listen_for_handovers(std::function<void(const std::string& path)> receive);

private:
    QLockFile lock;
    QString channel;
    std::unique_ptr<QLocalServer> server;
};
