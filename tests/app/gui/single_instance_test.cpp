// One talvex2 per user, with real processes: a second start hands its package to the running
// window and exits 0 at once; packages handed over during a run are queued; ".files" gives only its
// first line; the socket and ".handle" of a killed instance do not stop a new start.
//
// Each test runs a copy of talvex2 in a folder of its own, which is then its state folder, with
// TMPDIR there too, so the instance channel (a socket in the temporary folder) is the test's own.

#include "app/handover_files.h"
#include "pipeline/run_lock.h"
#include "tests/app/gui/window_fixture.h"
#include "tests/cli/program_run.h"

#include <QProcess>
#include <QTest>

#include <filesystem>
#include <memory>
#include <optional>

namespace {

constexpr int k_timeout_ms = 30000;

class Sandbox : public StateFolder {
public:
    Sandbox() {
        std::filesystem::copy_file(bin_folder() + "talvex2", path() + "talvex2");
        root.make_folder("tmp");
    }
    ~Sandbox() {
        for (auto& process : processes) {
            process->kill();
            process->waitForFinished();
        }
    }

    // Starts talvex2 with the arguments from the folder.
    QProcess& start(const QStringList& arguments, const std::string& folder = "") {
        auto process = std::make_unique<QProcess>();
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("TMPDIR", qtext(path() + "tmp"));
        environment.insert("XDG_CONFIG_HOME", qtext(path() + "config"));
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(qtext(folder.empty() ? path() : folder));
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(qtext(path() + "talvex2"), arguments);
        processes.push_back(std::move(process));
        return *processes.back();
    }

    // Starts the first instance and waits until its window names itself in ".handle".
    QProcess& start_first(const QStringList& arguments = {}) {
        auto& first = start(arguments);
        const auto handle_names_it = [&] {
            return read_handle_file(path() + ".handle") == first.processId();
        };
        for (int waited = 0; !handle_names_it() && waited < k_timeout_ms; waited += 50)
            QTest::qWait(50);
        return first;
    }

    // Runs a second start to its end; its exit code, or -1 when it did not end by itself.
    int second_start(const QStringList& arguments, const std::string& folder = "") {
        auto& second = start(arguments, folder);
        if (!second.waitForFinished(k_timeout_ms) || second.exitStatus() != QProcess::NormalExit)
            return -1;
        return second.exitCode();
    }

private:
    std::vector<std::unique_ptr<QProcess>> processes;
};

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void aSecondStartHandsItsPackageToTheRunningWindowAndExits0() {
        Sandbox sandbox;
        auto& first = sandbox.start_first();
        QCOMPARE(read_handle_file(sandbox.path() + ".handle"), first.processId());
        const auto package = sandbox.write_package("p.zreg");

        // A path relative to the second start's folder reaches the window as a full path.
        QCOMPARE(sandbox.second_start({"p.zreg"}, sandbox.input()), 0);
        QTRY_VERIFY_WITH_TIMEOUT(sandbox.registered(package), k_timeout_ms);
        QVERIFY(std::filesystem::exists(sandbox.data("Север/1/x.realtim")));
        QCOMPARE(first.state(), QProcess::Running);
        QVERIFY(!std::filesystem::exists(sandbox.path() + ".files"));

        // Without an argument a second start only raises the window.
        QCOMPARE(sandbox.second_start({}), 0);
        QCOMPARE(first.state(), QProcess::Running);
    }

    void packagesHandedOverDuringARunAreUnpackedAfterIt() {
        Sandbox sandbox;
        const auto a = sandbox.write_package("a.zreg", "A", "1");
        const auto b = sandbox.write_package("b.zreg", "B", "2");
        const auto c = sandbox.write_package("c.zreg", "C", "3");
        {
            // Another program's run keeps the window's first run (the command line's) waiting.
            RunLock other_program(sandbox.work_folder());
            sandbox.start_first({qtext(a)});
            QCOMPARE(sandbox.second_start({qtext(b)}), 0);
            QCOMPARE(sandbox.second_start({qtext(c)}), 0);
        }
        // b and c were queued, not dropped. (a is unpacked too unless the lock was held past the
        // run's wait on a slow machine; the run then ends with its log line.)
        QTRY_VERIFY_WITH_TIMEOUT(sandbox.registered(b) && sandbox.registered(c), k_timeout_ms);
    }

    void onlyTheFirstLineOfTheHandoverFileIsTakenAndTheFileIsDeleted() {
        Sandbox sandbox;
        const auto a = sandbox.write_package("a.zreg", "A", "1");
        sandbox.start_first();
        sandbox.root.write(".files",
                           a + "\r\n" + sandbox.input("b.zreg") + "\r\n" + sandbox.input("c.zreg") + "\r\n");
        QCOMPARE(sandbox.second_start({}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(sandbox.registered(a), k_timeout_ms);
        QVERIFY(!std::filesystem::exists(sandbox.path() + ".files"));
    }

    void theLeftoversOfAKilledInstanceDoNotStopANewStart() {
        Sandbox sandbox;
        auto& killed = sandbox.start_first();
        killed.kill();
        QVERIFY(killed.waitForFinished(k_timeout_ms));
        QVERIFY(std::filesystem::exists(sandbox.path() + ".handle"));

        auto& first = sandbox.start_first();
        QCOMPARE(read_handle_file(sandbox.path() + ".handle"), first.processId());
        QCOMPARE(first.state(), QProcess::Running);
        const auto package = sandbox.write_package("p.zreg");
        QCOMPARE(sandbox.second_start({qtext(package)}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(sandbox.registered(package), k_timeout_ms);
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
