// Work started away from the user-interface thread: only the result of the latest start is handed
// over, however the workers finish.

#include "app/latest_work.h"

#include <QSemaphore>
#include <QStringList>
#include <QThreadPool>
#include <QtTest>

#include <memory>

class LatestWorkTest : public QObject {
    Q_OBJECT

private slots:
    // The first start blocks on the semaphore, so the second start's result is handed over first.
    // After the older worker is released, its result must not be appended.
    void anOlderResultArrivingLastIsDropped() {
        QObject owner;
        LatestWork work(&owner);
        QStringList shown;
        const auto show = [&shown](const QString& result) { shown << result; };
        // The semaphore starts at zero, so the older worker waits in acquire until the test
        // releases it.
        QSemaphore release_older;
        work.start(
            [&release_older] {
                release_older.acquire(); // the older listing finishes after the newer one
                return QString("older");
            },
            show);
        work.start([] { return QString("newer"); }, show);
        // QTRY_VERIFY runs the event loop, which is how the newer result reaches the show
        // callback.
        QTRY_VERIFY(!work.pending());
        QCOMPARE(shown, QStringList({"newer"}));

        release_older.release();
        // Waiting for the pool ensures the older worker has returned before processEvents delivers
        // anything it queued.
        latest_work_pool().waitForDone();
        QCoreApplication::processEvents(); // hands over whatever the older worker reported
        QCOMPARE(shown, QStringList({"newer"}));
        QVERIFY(!work.pending());
    }

    // pending turns true on each start and turns false only once that start's result has gone to
    // its callback. Two rounds show the flag resets for every start.
    void eachStartIsPendingUntilItsResultIsShown() {
        QObject owner;
        LatestWork work(&owner);
        QVERIFY(!work.pending());
        QStringList shown;
        for (const char* result : {"first", "second"}) {
            work.start([result] { return QString(result); },
                       [&shown](const QString& text) { shown << text; });
            QVERIFY(work.pending());
            QTRY_VERIFY(!work.pending());
        }
        QCOMPARE(shown, QStringList({"first", "second"}));
    }

    // The owner and the LatestWork are destroyed at the end of the inner block while the worker is
    // still blocked. Its later result must reach no callback.
    void nothingIsShownOnceTheOwnerIsGone() {
        QSemaphore release;
        bool shown = false;
        {
            // The owner is held in a unique_ptr so it can be destroyed inside the inner scope
            // before the worker ends.
            auto owner = std::make_unique<QObject>();
            LatestWork work(owner.get());
            work.start(
                [&release] {
                    release.acquire();
                    return 1;
                },
                [&shown](int) { shown = true; });
        }
        // The release happens only after the owner is gone, so the result is produced with no
        // owner left.
        release.release();
        latest_work_pool().waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(!shown);
    }
};

QTEST_MAIN(LatestWorkTest)
#include "latest_work_test.moc"
