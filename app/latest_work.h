#pragma once

// Work done away from the user-interface thread (a folder listing, a read of many files) whose
// result the window shows once it is ready. Each start supersedes the starts before it: a result
// that arrives after a later start is dropped, so an older listing never replaces a newer one.

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

// The threads of this work: not Qt's shared pool, whose threads also help paint large areas, so a
// painting never waits behind a long folder listing.
inline QThreadPool& latest_work_pool() {
    static QThreadPool pool;
    return pool;
}

class LatestWork {
public:
    // Results are handed over on the thread of owner, and not at all once owner is gone.
    explicit LatestWork(QObject* owner) : owner(owner) {}

    // Runs work on a worker thread; apply gets its result unless start is called again meanwhile.
    template <typename Work, typename Apply> void start(Work work, Apply apply) {
        using Result = std::invoke_result_t<Work>;
        const auto round = ++latest;
        auto* watcher = new QFutureWatcher<Result>(owner);
        QObject::connect(watcher, &QFutureWatcherBase::finished, owner,
                         [this, watcher, round, apply = std::move(apply)] {
                             watcher->deleteLater();
                             if (round != latest)
                                 return;
                             done = round;
                             apply(watcher->result());
                         });
        watcher->setFuture(QtConcurrent::run(&latest_work_pool(), std::move(work)));
    }

    // The result of the latest start is not shown yet.
    bool pending() const { return done != latest; }

private:
    QObject* owner;
    int latest = 0;
    int done = 0;
};
