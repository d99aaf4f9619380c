// One talvex2 per state folder, with real processes: a later start hands its packages to the running
// window and exits 0 once the window has queued them, or says why not, keeps them in ".files" and
// exits 1; bursts of hand-overs lose nothing; packages handed over during a run are queued; two
// first starts at once open one window; copies in different folders never meet; the socket and
// ".handle" of a killed instance do not stop a new start; SIGTERM ends a run as "Выход" does.
//
// Each test runs a copy of talvex2 in a folder of its own, which is then its state folder, with
// TMPDIR there too, so the instance channel (a socket in the temporary folder) is the test's own.

#include "app/handover_files.h"
#include "pipeline/run_lock.h"
#include "pipeline/well_lock.h"
#include "tests/app/gui/window_fixture.h"
#include "tests/cli/program_run.h"

#include <QProcess>
#include <QTest>

#include <csignal>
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
        tmp = path() + "tmp";
    }
    ~Sandbox() {
        for (auto& process : processes) {
            process->kill();
            process->waitForFinished();
        }
    }

    // Starts talvex2 with the arguments from the folder.
    QProcess& start(const QStringList& arguments, const std::string& folder = "",
                    QProcess::ProcessChannelMode channels = QProcess::ForwardedOutputChannel) {
        auto process = std::make_unique<QProcess>();
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("TMPDIR", qtext(tmp));
        environment.insert("XDG_CONFIG_HOME", qtext(path() + "config"));
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(qtext(folder.empty() ? path() : folder));
        process->setProcessChannelMode(channels);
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
        return exit_code(start(arguments, folder));
    }

    // Starts one later start per package, all at once, and returns their exit codes.
    std::vector<int> burst(const std::vector<std::string>& packages) {
        std::vector<QProcess*> started;
        for (const auto& package : packages)
            started.push_back(&start({qtext(package)}));
        std::vector<int> codes;
        for (auto* process : started)
            codes.push_back(exit_code(*process));
        return codes;
    }

    static int exit_code(QProcess& process) {
        if (process.state() != QProcess::NotRunning && !process.waitForFinished(k_timeout_ms))
            return -1;
        if (process.exitStatus() != QProcess::NormalExit)
            return -1;
        return process.exitCode();
    }

    // The folder of the instance channel; sandboxes that share it see each other's channels.
    std::string tmp;

private:
    std::vector<std::unique_ptr<QProcess>> processes;
};

std::vector<std::string> twenty_packages(const Sandbox& sandbox) {
    std::vector<std::string> packages;
    for (int i = 1; i <= 20; ++i)
        packages.push_back(
            sandbox.write_package("p" + std::to_string(i) + ".zreg", "Площадь", std::to_string(i)));
    return packages;
}

void expect_all_unpacked(const Sandbox& sandbox, const std::vector<std::string>& packages) {
    for (std::size_t i = 0; i < packages.size(); ++i)
        QTRY_VERIFY_WITH_TIMEOUT(sandbox.registered(packages[i]), k_timeout_ms);
    for (std::size_t i = 1; i <= packages.size(); ++i)
        QVERIFY(std::filesystem::exists(sandbox.data("Площадь/" + std::to_string(i) + "/x.realtim")));
    QVERIFY(!std::filesystem::exists(sandbox.path() + ".files"));
}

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

    void everyPathLeftInTheHandoverFileIsTakenAndTheFileIsDeleted() {
        Sandbox sandbox;
        const auto a = sandbox.write_package("a.zreg", "A", "1");
        const auto b = sandbox.write_package("b.zreg", "B", "2");
        sandbox.start_first();
        sandbox.root.write(".files", a + "\r\n" + b + "\r\n");
        QCOMPARE(sandbox.second_start({}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(sandbox.registered(a) && sandbox.registered(b), k_timeout_ms);
        QVERIFY(!std::filesystem::exists(sandbox.path() + ".files"));
    }

    // A file manager opening many selected packages starts one program per package, all at once.
    void aBurstOfHandoversAtAnIdleWindowUnpacksEveryPackage() {
        Sandbox sandbox;
        sandbox.start_first();
        const auto packages = twenty_packages(sandbox);
        QCOMPARE(sandbox.burst(packages), std::vector<int>(packages.size(), 0));
        expect_all_unpacked(sandbox, packages);
    }

    void aBurstOfHandoversDuringARunIsQueuedWhole() {
        Sandbox sandbox;
        const auto first_package = sandbox.write_package("first.zreg", "Первая", "0");
        const auto packages = twenty_packages(sandbox);
        {
            // The run of the command line's package waits in its well until the burst is over.
            sandbox.root.make_folder("data/Первая/0");
            WellLock in_hand(sandbox.data("Первая/0"));
            sandbox.start_first({qtext(first_package)});
            QCOMPARE(sandbox.burst(packages), std::vector<int>(packages.size(), 0));
        }
        expect_all_unpacked(sandbox, packages);
        QVERIFY(sandbox.registered(first_package));
    }

    // All selected packages on one command line, to a running window and to a first start.
    void everyPackageOfTheCommandLineIsTaken() {
        Sandbox sandbox;
        const auto a = sandbox.write_package("a.zreg", "A", "1");
        const auto b = sandbox.write_package("b.zreg", "B", "2");
        const auto c = sandbox.write_package("c.zreg", "C", "3");
        const auto d = sandbox.write_package("d.zreg", "D", "4");
        sandbox.start_first({qtext(a), qtext(b)});
        QCOMPARE(sandbox.second_start({qtext(c), qtext(d)}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(sandbox.registered(a) && sandbox.registered(b) && sandbox.registered(c) &&
                                     sandbox.registered(d),
                                 k_timeout_ms);
    }

    void twoFirstStartsAtOnceOpenOneWindow() {
        Sandbox sandbox;
        const auto a = sandbox.write_package("a.zreg", "A", "1");
        const auto b = sandbox.write_package("b.zreg", "B", "2");
        auto& one = sandbox.start({qtext(a)});
        auto& other = sandbox.start({qtext(b)});
        // One of them hands its package to the other's window and ends with 0; the other runs on.
        QTRY_VERIFY_WITH_TIMEOUT(one.state() == QProcess::NotRunning || other.state() == QProcess::NotRunning,
                                 k_timeout_ms);
        auto& ended = one.state() == QProcess::NotRunning ? one : other;
        auto& window = &ended == &one ? other : one;
        QCOMPARE(Sandbox::exit_code(ended), 0);
        QTRY_VERIFY_WITH_TIMEOUT(sandbox.registered(a) && sandbox.registered(b), k_timeout_ms);
        QCOMPARE(window.state(), QProcess::Running);
        QCOMPARE(read_handle_file(sandbox.path() + ".handle"), window.processId());
    }

    // Two copies of the program in folders of their own, started by the same user: each window gets
    // what is handed over in its own folder.
    void copiesInTwoFoldersKeepTheirOwnHandovers() {
        Sandbox one;
        Sandbox other;
        other.tmp = one.tmp;
        one.start_first();
        other.start_first();
        const auto a = one.write_package("a.zreg", "A", "1");
        const auto b = other.write_package("b.zreg", "B", "2");
        QCOMPARE(other.second_start({qtext(b)}), 0);
        QCOMPARE(one.second_start({qtext(a)}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(one.registered(a) && other.registered(b), k_timeout_ms);
        QVERIFY(!one.registered(b) && !other.registered(a));
        QVERIFY(!std::filesystem::exists(other.path() + ".files"));
    }

    // A window that does not answer (here: stopped): the later start says so and exits 1, and its
    // package waits in ".files" until the window takes it at its next hand-over. (Once going again,
    // the window may also take the unanswered message; the registry then unpacks the package once.)
    void aHandoverTheWindowDoesNotAnswerIsKeptAndReported() {
        Sandbox sandbox;
        auto& first = sandbox.start_first();
        const auto package = sandbox.write_package("p.zreg");
        ::kill(static_cast<pid_t>(first.processId()), SIGSTOP);
        auto& second = sandbox.start({qtext(package)}, "", QProcess::SeparateChannels);
        const int code = Sandbox::exit_code(second);
        const auto kept = read_file(sandbox.path() + ".files");
        ::kill(static_cast<pid_t>(first.processId()), SIGCONT);
        QCOMPARE(code, 1);
        QVERIFY(QString::fromUtf8(second.readAllStandardError()).contains("не подтвердило"));
        QVERIFY(kept.find(package) != std::string::npos);

        QCOMPARE(sandbox.second_start({}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(sandbox.registered(package), k_timeout_ms);
        QTRY_VERIFY_WITH_TIMEOUT(!std::filesystem::exists(sandbox.path() + ".files"), k_timeout_ms);
    }

    // A logout during a run: the package in hand is finished and recorded, the packages still
    // queued wait in ".files" for the next start, and the program ends with 0.
    void sigtermDuringARunEndsItAsExitDoes() {
        Sandbox sandbox;
        const auto a = sandbox.write_package("a.zreg", "A", "1");
        const auto b = sandbox.write_package("b.zreg", "B", "2");
        sandbox.root.make_folder("data/A/1");
        std::optional<WellLock> in_hand(sandbox.data("A/1"));
        auto& first = sandbox.start_first({qtext(a)});
        QCOMPARE(sandbox.second_start({qtext(b)}), 0);
        ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
        in_hand.reset();
        QCOMPARE(Sandbox::exit_code(first), 0);
        QVERIFY(sandbox.registered(a));
        QVERIFY(std::filesystem::exists(sandbox.data("A/1/x.realtim")));
        QVERIFY(!sandbox.registered(b));
        QVERIFY(read_file(sandbox.path() + ".files").find(b) != std::string::npos);
        QVERIFY(!std::filesystem::exists(sandbox.path() + ".handle"));

        sandbox.start_first();
        QTRY_VERIFY_WITH_TIMEOUT(sandbox.registered(b), k_timeout_ms);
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
