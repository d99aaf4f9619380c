// The main window driven as a user drives it: the file grid, the layout, the settings dialog and
// the extraction runs with their progress window, log, error box, queue and run lock.

#include "app/about_form.h"
#include "app/app_events.h"
#include "app/configuration.h"
#include "app/handover_files.h"
#include "app/ini_section.h"
#include "app/main_window.h"
#include "app/opt_form.h"
#include "app/progress_form.h"
#include "pipeline/run_lock.h"
#include "tests/app/gui/window_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSettings>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <memory>
#include <optional>

namespace {

// Thirty seconds is the upper bound for every QTRY wait on a run, since unpacking and list reading
// happen on worker threads.
constexpr int k_run_timeout_ms = 30000;

// A main window on a state folder that counts the end-of-run signals and records the problems it
// reports at its end.
struct Window {
    // An empty package means no command-line package. Otherwise the window gets a one-element
    // list, as if started with that file.
    explicit Window(const StateFolder& state, const std::string& package = "")
        : form(std::make_unique<TRecMainForm>(state.path(), package.empty()
                                                                ? std::vector<std::string>{}
                                                                : std::vector<std::string>{package})) {
        // Both callbacks capture this. A Window must therefore stay where it was built, because
        // moving it would leave the form calling into the old object.
        form->signal_end_of_runs = [this] { ++end_signals; };
        form->report_problem = [this](const QString& text) { problems << text; };
        QTRY_VERIFY(!form->refreshing()); // the lists are read on a worker thread
    }
    // Lets tests write window->Grid and similar to reach the form's members directly.
    TRecMainForm* operator->() const { return form.get(); }
    // Finds the action by its object name, "N4" for the settings dialog or "tbtnExtract" for a run
    // in these tests. A dialog opened by the action blocks here until it is closed.
    void trigger(const char* action) const { form->findChild<QAction*>(action)->trigger(); }
    QString log() const { return form->Memo1->toPlainText(); }
    // A run counts as finished only when all three hold: no progress window, the window enabled
    // again, and no list refresh in flight.
    bool idle() const {
        return form->progress_window() == nullptr && form->isEnabled() && !form->refreshing();
    }

    std::unique_ptr<TRecMainForm> form;
    int end_signals = 0;
    QStringList problems;
};

QTreeWidgetItem* find_item(QTreeWidget& tree, const QString& caption) {
    // MatchRecursive searches every level of the tree, not just the top items. The first match is
    // returned, or null when the caption is absent.
    const auto found = tree.findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

// Records what reaches the progress window, in order: status texts as they are, positions as "N%".
class ProgressRecorder : public QObject {
public:
    // Returns false so every event still reaches the progress window. The recorder only observes.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == WM_EXTRACT_PROGRESS) {
            // The static_cast is valid because the event type was checked just above.
            const auto& progress = static_cast<const ExtractProgressEvent&>(*event);
            seen << (progress.is_text ? progress.text : QString::number(progress.percent) + "%");
        }
        return false;
    }
    QStringList seen;
};

// Writes the package as one CRLF-terminated line into ".files" in the state folder, as another
// start hands it over. It then posts WM_FILES_HANDOVER and processes events so the window has
// taken the file before this returns.
void hand_over(const StateFolder& state, TRecMainForm& window, const std::string& package) {
    write_file(state.path() + ".files", package + "\r\n");
    // A posted event must be heap-allocated because Qt takes ownership and deletes it after
    // delivery.
    QCoreApplication::postEvent(&window, new QEvent(WM_FILES_HANDOVER));
    QCoreApplication::processEvents();
}

// Returns the first visible message box among the top-level widgets, or null when none is open.
// The dialog tests use it from a timer to answer a box opened by OK.
QMessageBox* open_error_box() {
    for (auto* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

    TempFolder config_home;
    TempFolder home; // where the default data folder and "~/" lead

private slots:
    // Runs once before all tests. The environment must be set before any QSettings or home-folder
    // lookup happens.
    void initTestCase() {
        // The mirror of the data folder goes to a settings store of the test's own.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config_home.path()));
        // Redirecting HOME makes "~/" and the default data folder land in a temporary folder that
        // the tests can check.
        qputenv("HOME", QByteArray::fromStdString(home.path()));
    }

    void gridShowsTheFilesOfTheSelectedWellInTripColours() {
        // The four files sit in well W of area A, while well Empty gets no files at all.
        StateFolder state;
        for (const char* name : {"A/W/4.realdep", "A/W/3.realtim", "A/W/3.rac", "A/W/x.txt"})
            state.root.write("data/" + std::string(name));
        state.root.make_folder("data/A/Empty");
        Window window(state);

        // The window is shown so the grid viewport can be grabbed as painted.
        window->show();
        window->Tree->setCurrentItem(find_item(*window->Tree, "Скважина W"));
        auto& grid = *window->Grid;
        // Four files give four rows. The row without a trip number comes first, then the rows in
        // ascending trip order.
        QCOMPARE(grid.rowCount(), 4);
        const QStringList trips = {" ---", " 3", " 3", " 4"};
        const QList<TColor> colours = {0x00FFFFE1, clWindow, clWindow, 0x00E8FFE8};
        // Every cell of a row is painted in the row's colour, in a blank corner beside its text.
        grid.clearSelection();
        // Grabbing the viewport paints it into an image, so the test checks the real cell
        // backgrounds rather than item data.
        const QImage painted = grid.viewport()->grab().toImage();
        for (int row = 0; row < 4; ++row) {
            QCOMPARE(grid.cell(row, 0), trips[row]);
            // GridGetDrawParams must give the same colour that is painted. Both trip-3 rows use
            // clWindow, while the untripped row and trip 4 have colours of their own.
            QCOMPARE(window->GridGetDrawParams(row), colours[row]);
            for (int column = 0; column < 3; ++column) {
                const QRect cell = grid.visualRect(grid.model()->index(row, column));
                // The pixel one in from the cell's top-left corner lies outside the text, which
                // starts after a leading space.
                QCOMPARE(painted.pixelColor(cell.topLeft() + QPoint(1, 1)), to_qcolor(colours[row]));
            }
        }
        QCOMPARE(grid.cell(0, 1), QString(" x.txt"));
        QCOMPARE(grid.cell(0, 2), QString(" Текстовый файл"));
        QVERIFY(window->btnShowFile->isEnabled());

        // An empty well, an area and the root all leave one blank row rather than none. Because
        // that row stands for no file, the show-file button is disabled.
        for (const char* empty : {"Скважина Empty", "Площадь A", "Все данные"}) {
            window->Tree->setCurrentItem(find_item(*window->Tree, empty));
            QCOMPARE(grid.rowCount(), 1);
            for (int column = 0; column < 3; ++column)
                QVERIFY(grid.cell(0, column).isEmpty());
            QVERIFY(!window->btnShowFile->isEnabled());
        }
        // The column titles survive the grid being refilled for the empty selections.
        QCOMPARE(grid.horizontalHeaderItem(0)->text(), QString(" № Рейса "));
    }

    void aMaximisedLayoutComesBackWithItsContainerSizes() {
        StateFolder state;
        QRect normal;
        {
            // The first window lives in its own block, so its close and destruction finish before
            // the second window reads the file.
            Window window(state);
            window->show();
            window->setGeometry(60, 70, 700, 500);
            // QTRY waits because the window system may apply the geometry after setGeometry
            // returns.
            QTRY_COMPARE(window->geometry().size(), QSize(700, 500));
            // The normal geometry is taken before maximising, because the saved width and height
            // are expected to be this size, not the maximised one.
            normal = window->geometry();
            auto* horizontal = qobject_cast<QSplitter*>(window->MyContainer1->parentWidget());
            auto* vertical = qobject_cast<QSplitter*>(window->MyContainer4->parentWidget());
            // The horizontal splitter gets a 200-pixel first pane and the rest. The vertical
            // splitter gets a 100-pixel last pane.
            horizontal->setSizes({200, horizontal->width() - 200});
            vertical->setSizes({vertical->height() - 100, 100});
            QCOMPARE(window->MyContainer1->width(), 200);
            QCOMPARE(window->MyContainer4->height(), 100);
            window->showMaximized();
            QTRY_VERIFY(window->isMaximized());
            // Closing writes the layout into the [RecMainForm] section. An empty problem list
            // means that write succeeded.
            QVERIFY(window->close());
            QVERIFY(window.problems.isEmpty());
        }
        const auto layout = IniSection::read(state.path() + "talvex2.ini", "RecMainForm");
        // The state value 2 is what a maximised window stores. The width and height stay those of
        // the normal geometry.
        QCOMPARE(layout.get_int("state", -1), 2);
        QCOMPARE(layout.get_int("width", -1), normal.width());
        QCOMPARE(layout.get_int("height", -1), normal.height());
        QCOMPARE(layout.get_int("MyContainer1->Width", -1), 200);
        QCOMPARE(layout.get_int("MyContainer4->Height", -1), 100);

        Window again(state);
        again->show();
        QTRY_VERIFY(again->isMaximized());
        // normalGeometry must equal the saved one, so un-maximising would bring back the size and
        // place from before.
        QCOMPARE(again->normalGeometry(), normal);
        QCOMPARE(again->MyContainer1->width(), 200);
        QCOMPARE(again->MyContainer4->height(), 100);
    }

    // OK writes the folders into the settings file at once; the end of the program writes its layout
    // and leaves the folders as they are in the file.
    void acceptedSettingsTakeEffectAndReachTheFileAtOnce() {
        // Settings accepted with OK must be applied, logged, mirrored into the user settings store
        // and written to talvex2.ini at once.
        StateFolder state;
        const auto settings_file = state.path() + "talvex2.ini";
        Window window(state);
        // The data folder is mirrored into the user settings store as soon as the window is built,
        // before any dialog.
        QCOMPARE(QSettings("Morvane", "Talvex").value("DataPath").toString(), qtext(state.data()));

        state.root.make_folder("other/in");
        // The package lies in the input folder the dialog will switch to. The packed-file list can
        // show it only after the new folders take effect.
        state.write_package("../other/in/new.zreg");
        // A zero timer fires inside the modal dialog's event loop that trigger("N4") opens. The
        // lambda is what drives the dialog.
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<TOptForm*>(QApplication::activeModalWidget());
            QVERIFY(form);
            QCOMPARE(form->Edit1->text(), qtext(state.input()));
            form->Edit1->setText(qtext(state.path() + "other/in"));
            form->Edit2->setText(qtext(state.path() + "other/data"));
            QTest::mouseClick(form->MyButton1, Qt::LeftButton);
        });
        window.trigger("N4");
        // A folder typed without a trailing slash is stored with one.
        QCOMPARE(window->configuration().from_path, state.path() + "other/in/");
        QCOMPARE(window->configuration().to_path, state.path() + "other/data/");
        QVERIFY(window.log().endsWith(" \t Заданы новые настройки."));
        // The packed-file list is reread on a worker thread, so the count is awaited rather than
        // read at once.
        QTRY_COMPARE(window->ListView1->count(), 1);
        QCOMPARE(window->ListView1->item(0)->text(), QString("new.zreg"));
        QCOMPARE(QSettings("Morvane", "Talvex").value("DataPath").toString(),
                 qtext(state.path() + "other/data/"));
        CONFIGURATION saved;
        load_settings(settings_file, saved);
        QCOMPARE(qtext(saved.from_path), qtext(state.path() + "other/in/"));
        QCOMPARE(qtext(saved.to_path), qtext(state.path() + "other/data/"));

        // Whatever sets the folders in the file meanwhile is not undone by the end.
        QVERIFY(save_settings(settings_file, CONFIGURATION{"/later/data/", "/later/in/"}));
        // Closing must add the layout section without writing the window's folders over the ones
        // just saved into the file.
        QVERIFY(window->close());
        QVERIFY(window.problems.isEmpty());
        CONFIGURATION at_end;
        load_settings(settings_file, at_end);
        QCOMPARE(qtext(at_end.from_path), QString("/later/in/"));
        QCOMPARE(qtext(at_end.to_path), QString("/later/data/"));
        // The file must still hold the layout section, showing close did write, only leaving the
        // folders alone.
        QVERIFY(read_file(settings_file).find("[RecMainForm]") != std::string::npos);
    }

    void cancelAfterBrowsingChangesNothing() {
        StateFolder state;
        Window window(state);
        const auto log = window.log();
        // The folder chooser is replaced by a hook. It answers "/chosen" only for the data-folder
        // title and an empty string, like a cancelled chooser, for every other title.
        TOptForm::choose_folder = [](QWidget*, const QString& title) {
            return title == "Путь для помещения данных" ? QString("/chosen") : QString();
        };
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<TOptForm*>(QApplication::activeModalWidget());
            QVERIFY(form);
            // MyButton4 browses the data folder, so Edit2 gets the hook's answer.
            QTest::mouseClick(form->MyButton4, Qt::LeftButton);
            QCOMPARE(form->Edit2->text(), QString("/chosen"));
            QTest::mouseClick(form->MyButton3, Qt::LeftButton); // the chooser is cancelled
            // An empty answer from the chooser leaves the input folder's edit as it was.
            QCOMPARE(form->Edit1->text(), qtext(state.input()));
            // MyButton2 cancels the dialog, so the browsed data folder must not be taken.
            QTest::mouseClick(form->MyButton2, Qt::LeftButton);
        });
        window.trigger("N4");
        QCOMPARE(qtext(window->configuration().to_path), qtext(state.data()));
        // The log compares whole with its earlier text, which means a cancelled dialog adds no
        // line.
        QCOMPARE(window.log(), log);
        QCOMPARE(QSettings("Morvane", "Talvex").value("DataPath").toString(), qtext(state.data()));
    }

    // Unpacking empties the work folder, so the dialog keeps folders that are the work folder, hold
    // it or lie in it (also through a link) from being accepted: it names them in a message box and
    // stays open, and nothing changes. A neighbour whose name merely starts alike is accepted.
    void foldersOverlappingTheWorkFolderAreRefused_data() {
        // Each row gives the typed input and data folders and the folder the box must name. An
        // empty refused_folder means the folders are accepted.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("refused_folder");
        // Each path is built as "%1" plus a relative part. arg() fills in the state folder in the
        // test, once that folder exists.
        const auto root = [](const char* relative) { return QString("%1") + relative; };
        // root("") is the state folder itself, which holds the work folder temp.dir.tmp.
        QTest::newRow("data folder holds the work folder") << root("input") << root("") << root("");
        QTest::newRow("input folder inside the work folder")
            << root("temp.dir.tmp/in") << root("data") << root("temp.dir.tmp/in");
        QTest::newRow("input folder a link to the work folder")
            << root("link") << root("data") << root("link");
        // This path exists only because folder x is created in the state folder. Through the link
        // it leads back to the state folder, which holds the work folder.
        QTest::newRow("data folder a link holding the work folder")
            << root("input") << root("link-to-root/x/..") << root("link-to-root/x/..");
        // temp.dir.tmp.old starts with the work folder's name but is a sibling. The overlap check
        // must therefore compare whole path components, not text prefixes.
        QTest::newRow("neighbour named alike") << root("temp.dir.tmp.old") << root("data") << QString();
    }

    void foldersOverlappingTheWorkFolderAreRefused() {
        QFETCH(QString, input);
        QFETCH(QString, data);
        QFETCH(QString, refused_folder);
        StateFolder state;
        state.root.make_folder("temp.dir.tmp/in");
        state.root.make_folder("temp.dir.tmp.old");
        state.root.make_folder("x");
        // The links are made after the folders, so "link" points at an existing work folder and
        // "link-to-root" at the state folder.
        std::filesystem::create_directory_symlink(state.work_folder(), state.path() + "link");
        std::filesystem::create_directory_symlink(state.path(), state.path() + "link-to-root");
        const auto typed_input = input.arg(qtext(state.path()));
        const auto typed_data = data.arg(qtext(state.path()));
        Window window(state);
        // The log is kept to show that a refused OK writes no line.
        const auto log = window.log();

        QString box_text;
        bool open_after_ok = false;
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<TOptForm*>(QApplication::activeModalWidget());
            QVERIFY(form);
            form->Edit1->setText(typed_input);
            form->Edit2->setText(typed_data);
            QTimer::singleShot(0, [&] { // answers the message box that OK may open
                if (auto* box = open_error_box()) {
                    box_text = box->text();
                    box->accept();
                }
            });
            // The click returns only after the nested timer has answered any box. Whether the
            // dialog is still visible then shows whether OK was refused.
            QTest::mouseClick(form->MyButton1, Qt::LeftButton);
            open_after_ok = form->isVisible();
            if (open_after_ok)
                QTest::mouseClick(form->MyButton2, Qt::LeftButton);
        });
        window.trigger("N4");

        const bool refused = !refused_folder.isEmpty();
        QCOMPARE(open_after_ok, refused);
        QCOMPARE(box_text.isEmpty(), !refused);
        if (refused) {
            // The box names both the work folder and the refused folder as typed, with the state
            // folder filled in.
            QVERIFY2(box_text.contains(qtext(state.work_folder())), qPrintable(box_text));
            QVERIFY2(box_text.contains(refused_folder.arg(qtext(state.path()))), qPrintable(box_text));
            QCOMPARE(qtext(window->configuration().from_path), qtext(state.input()));
            QCOMPARE(qtext(window->configuration().to_path), qtext(state.data()));
            QCOMPARE(window.log(), log);
        } else {
            // An accepted input folder is stored as typed, plus a trailing slash.
            QCOMPARE(qtext(window->configuration().from_path), typed_input + "/");
        }
    }

    // "~/" is the home folder; any other relative folder would depend on where the program was
    // started, so OK names it in a message box and the dialog stays open.
    void theDialogTakesTildeAsHomeAndRefusesOtherRelativeFolders_data() {
        // Rows give the typed folders, the folder the box must name (empty if accepted) and the
        // paths expected to be stored when accepted.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("refused_folder");
        QTest::addColumn<QString>("stored_input");
        QTest::addColumn<QString>("stored_data");
        // Builds the expected stored paths under the test's HOME folder set in initTestCase.
        const auto in_home = [this](const char* relative) { return qtext(home.path() + relative); };
        QTest::newRow("home folder") << "~/in"
                                     << "~/data/" << QString() << in_home("in/") << in_home("data/");
        // "~" alone becomes the home folder itself, and a typed absolute data folder gains a
        // trailing slash.
        QTest::newRow("home folder itself") << "~"
                                            << "/abs/data" << QString() << in_home("") << "/abs/data/";
        QTest::newRow("relative data folder") << "/abs/in"
                                              << "rel/data"
                                              << "rel/data"
                                              << ""
                                              << "";
        QTest::newRow("relative input folder") << "./in"
                                               << "/abs/data"
                                               << "./in"
                                               << ""
                                               << "";
        // "~other" names another user's home. Only "~" and "~/" are expanded, so this counts as
        // relative and is refused.
        QTest::newRow("another user's home") << "~other/in"
                                             << "/abs/data"
                                             << "~other/in"
                                             << ""
                                             << "";
    }

    void theDialogTakesTildeAsHomeAndRefusesOtherRelativeFolders() {
        QFETCH(QString, input);
        QFETCH(QString, data);
        QFETCH(QString, refused_folder);
        QFETCH(QString, stored_input);
        QFETCH(QString, stored_data);
        StateFolder state;
        Window window(state);

        QString box_text;
        bool open_after_ok = false;
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<TOptForm*>(QApplication::activeModalWidget());
            QVERIFY(form);
            form->Edit1->setText(input);
            form->Edit2->setText(data);
            QTimer::singleShot(0, [&] {
                if (auto* box = open_error_box()) {
                    box_text = box->text();
                    box->accept();
                }
            });
            QTest::mouseClick(form->MyButton1, Qt::LeftButton);
            open_after_ok = form->isVisible();
            if (open_after_ok)
                QTest::mouseClick(form->MyButton2, Qt::LeftButton);
        });
        window.trigger("N4");

        const bool refused = !refused_folder.isEmpty();
        QCOMPARE(open_after_ok, refused);
        if (refused) {
            // The box quotes the folder exactly as typed, before any expansion.
            QVERIFY2(box_text.contains("\"" + refused_folder + "\" задан не полным путём"),
                     qPrintable(box_text));
            QCOMPARE(qtext(window->configuration().from_path), qtext(state.input()));
            QCOMPARE(qtext(window->configuration().to_path), qtext(state.data()));
        } else {
            QVERIFY2(box_text.isEmpty(), qPrintable(box_text));
            QCOMPARE(qtext(window->configuration().from_path), stored_input);
            QCOMPARE(qtext(window->configuration().to_path), stored_data);
        }
    }

    // Enter in an edit clicks the default button OK, Esc the cancel button.
    void theSettingsDialogTakesEnterAsOkAndEscAsCancel_data() {
        // Each row gives the key pressed in Edit1 and whether the dialog should report acceptance.
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("Enter") << int(Qt::Key_Return) << true;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << false;
    }

    void theSettingsDialogTakesEnterAsOkAndEscAsCancel() {
        QFETCH(int, key);
        QFETCH(bool, accepted);
        // The dialog is run directly through run_settings_dialog with no parent window and a work
        // folder outside any typed path.
        CONFIGURATION configuration;
        configuration.from_path = "/in/";
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<TOptForm*>(QApplication::activeModalWidget());
            QVERIFY(form);
            form->Edit1->setText("/typed");
            QTest::keyClick(form->Edit1, Qt::Key(key));
            if (form->isVisible()) // a key that closed nothing fails the test instead of hanging it
                form->done(-1);
        });
        // The dialog returns true only when accepted. Only then is the typed input stored, with a
        // trailing slash.
        QCOMPARE(run_settings_dialog(nullptr, configuration, "/cache/temp.dir.tmp"), accepted);
        QCOMPARE(qtext(configuration.from_path), QString(accepted ? "/typed/" : "/in/"));
    }

    void aSettingsFileThatCannotBeWrittenIsReportedAtTheEnd() {
        StateFolder state;
        std::filesystem::remove(state.path() + "talvex2.ini");
        // A folder named like the settings file makes writing that file fail at the end.
        state.root.make_folder("talvex2.ini");
        Window window(state);
        // Close still succeeds. The failure reaches report_problem, with a message that names the
        // file.
        QVERIFY(window->close());
        QVERIFY(!window.problems.isEmpty());
        QVERIFY(window.problems.front().contains(qtext(state.path() + "talvex2.ini")));
    }

    void aRunFeedsTheProgressWindowTheLogAndTheViews() {
        StateFolder state;
        Window window(state);
        window->show();
        QCOMPARE(window->ListView1->count(), 0);
        const auto package = state.write_package("p.zreg");

        // Triggering a run synchronously disables the window and opens the progress window.
        window.trigger("tbtnExtract");
        QVERIFY(!window->isEnabled());
        auto* progress = window->progress_window();
        QVERIFY(progress);
        ProgressRecorder recorder;
        // The recorder is installed after the progress window exists. Progress comes in posted
        // events, so nothing is missed before this point.
        progress->installEventFilter(&recorder);
        QTRY_VERIFY_WITH_TIMEOUT(window.idle(), k_run_timeout_ms);

        // Exactly one status text for the package and one final position reach the window, in that
        // order.
        QCOMPARE(recorder.seen, QStringList({qtext("Обрабатывается файл \"" + package + "\""), "100%"}));
        // The log gets the report heading followed by the data line for trip 1's realtime file.
        QVERIFY(window.log().contains(qtext(k_report_heading + "\n" + data_line("1", "x.realtim"))));
        QVERIFY(find_item(*window->Tree, "Площадь Север"));
        QCOMPARE(window->ListView1->count(), 1);
        // The package is registered after the run, and one run gives exactly one end signal.
        QVERIFY(state.registered(package));
        QCOMPARE(window.end_signals, 1);
    }

    // A package unpacked between two of the window's runs, by another program using the same state
    // folder, must remain registered. The window's later run therefore has to keep what was saved
    // meanwhile.
    void aRunOfAnotherProgramBetweenTwoRunsStaysInTheRegistry() {
        StateFolder state;
        const auto first = state.write_package("a.zreg", "A", "1");
        Window window(state);
        window->start_run(first);
        QTRY_VERIFY_WITH_TIMEOUT(window.idle(), k_run_timeout_ms);

        // A scheduled talvex2-unpack files b with the same state folder.
        const auto scheduled = state.write_package("b.zreg", "B", "2");
        {
            // The run lock is held for the block, as the other program would hold it, and released
            // when the block ends.
            RunLock lock(state.work_folder());
            FilesDataStorage registry;
            registry.load(state.path() + "TemporaryFileData.bin");
            RecordingObserver observer;
            // Execute runs the extraction synchronously on this thread and updates the registry
            // loaded from the shared file.
            TExtractThread(state.work_folder(), observer, &registry, scheduled, window->configuration())
                .Execute();
            QVERIFY(registry.save(state.path() + "TemporaryFileData.bin"));
        }

        const auto second = state.write_package("c.zreg", "C", "3");
        window->start_run(second);
        // Two separate start_run calls make two runs, so two end signals are expected.
        QTRY_VERIFY_WITH_TIMEOUT(window.idle() && window.end_signals == 2, k_run_timeout_ms);
        for (const auto& package : {first, scheduled, second})
            QVERIFY(state.registered(package));
    }

    void theProgressWindowShowsTextAndPositionAndRefusesToCloseDuringARun() {
        // Events sent with sendEvent stay the caller's, so stack objects are used here, unlike the
        // heap events that postEvent needs.
        Tfrm_progress progress;
        progress.show();
        // A sent event stays the sender's.
        ExtractProgressEvent position(57);
        ExtractProgressEvent status(QString("Обрабатывается файл"));
        // A position of 0 after 57 must set the bar back, not be ignored.
        ExtractProgressEvent restart(0);
        QCoreApplication::sendEvent(&progress, &position);
        QCoreApplication::sendEvent(&progress, &status);
        QCOMPARE(progress.ProgressBar1->value(), 57);
        QCOMPARE(progress.Label1->text(), QString("Обрабатывается файл"));
        QCoreApplication::sendEvent(&progress, &restart);
        QCOMPARE(progress.ProgressBar1->value(), 0);

        // While busy, the window refuses both close() and Esc. Only set_busy(false) lets it close.
        QVERIFY(!progress.close());
        QTest::keyClick(&progress, Qt::Key_Escape);
        QVERIFY(progress.isVisible());
        progress.set_busy(false);
        QVERIFY(progress.close());
    }

    void aPackageErrorWaitsForTheUserInABoxCaptionedOshibka() {
        StateFolder state;
        auto damaged = realtime_entry("x.realtim", {1});
        // Packed data that is not zlib makes the unpacking of this entry fail.
        damaged.packed = std::string("this is not zlib data");
        const auto broken = state.input("broken.zreg");
        test_support::write_rzip_package(broken, {well_description("A", "broken"), damaged});
        Window window(state);
        window.trigger("tbtnExtract");
        QTRY_VERIFY_WITH_TIMEOUT(open_error_box(), k_run_timeout_ms);
        auto* box = open_error_box();
        QCOMPARE(box->windowTitle(), QString("  ОШИБКА"));
        QCOMPARE(box->text(), qtext("Произошла ошибка при распаковке файла \"" + broken + "\""));
        // The informative text carries the error's detail under the main message.
        QVERIFY(!box->informativeText().isEmpty());
        QTest::qWait(200); // the job stays stopped while the box is open
        // The progress window still exists while the box is open, so the run has not gone on.
        QVERIFY(window->progress_window());
        box->button(QMessageBox::Ok)->click();
        QTRY_VERIFY_WITH_TIMEOUT(window.idle(), k_run_timeout_ms);
        // After OK the log gets the same message followed by ": " and the detail, and the broken
        // package is not registered.
        QVERIFY(window.log().contains(qtext("Произошла ошибка при распаковке файла \"" + broken + "\": ")));
        QVERIFY(!state.registered(broken));
    }

    void packagesHandedOverDuringARunRunNextWithOneEndSignal() {
        StateFolder state;
        const auto a = state.write_package("a.zreg", "A", "1");
        const auto b = state.write_package("b.zreg", "B", "2");
        const auto c = state.write_package("c.zreg", "C", "3");
        Window window(state);
        {
            RunLock other_program(state.work_folder()); // keeps the first run waiting
            // The first handover starts a run at once, which then waits for the lock.
            hand_over(state, *window.form, a);
            QVERIFY(window->progress_window());
            // Packages handed over while a run is going on are queued behind it.
            hand_over(state, *window.form, b);
            hand_over(state, *window.form, c);
            // Each handover takes the file in and removes it, so the next handover starts from an
            // empty file.
            QVERIFY(!std::filesystem::exists(state.path() + ".files"));
        }
        // Leaving the block frees the lock. All three packages then run one after another, and
        // only the end of the whole queue signals.
        QTRY_VERIFY_WITH_TIMEOUT(window.end_signals == 1 && window.idle(), k_run_timeout_ms);
        QCOMPARE(window.log().count(qtext(k_report_heading)), 3);
        for (const auto& package : {a, b, c})
            QVERIFY(state.registered(package));
        QTest::qWait(100);
        // The short wait makes sure no late second end signal follows.
        QCOMPARE(window.end_signals, 1);
    }

    void aRunLockHeldElsewhereEndsTheRunWithALogLineAndTheQueueGoesOn() {
        StateFolder state;
        const auto package = state.write_package("p.zreg");
        Window window(state);
        // The optional holds the lock in place, so it can be released by reset() in the middle of
        // the test.
        std::optional<RunLock> other_program(std::in_place, state.work_folder());
        // This run finds the lock held and ends with a log line. The package handed over meanwhile
        // stays queued.
        window.trigger("tbtnExtract");
        hand_over(state, *window.form, package);
        QTRY_VERIFY_WITH_TIMEOUT(
            window.log().contains("Распаковка не выполнена: Распаковка уже идёт в другой программе"),
            k_run_timeout_ms);
        other_program.reset();
        // Once the lock is released, the queued package runs and the queue ends with one signal.
        QTRY_VERIFY_WITH_TIMEOUT(window.idle() && window.end_signals == 1, k_run_timeout_ms);
        QVERIFY(state.registered(package));
        QVERIFY(window.log().contains(qtext(data_line("1", "x.realtim"))));
    }

    // While another program's run holds the work folder, the progress window says so instead of an
    // empty label; it sits centred on the main window, wherever that is.
    void theProgressWindowSaysWhatItWaitsForAndSitsOnTheMainWindow() {
        // While another program holds the lock, the progress window names what it waits for. It is
        // centred on the main window even at an offset position.
        StateFolder state;
        state.write_package("p.zreg");
        Window window(state);
        window->setGeometry(400, 300, 900, 600);
        std::optional<RunLock> other_program(std::in_place, state.work_folder());
        window.trigger("tbtnExtract");
        auto* progress = window->progress_window();
        QVERIFY(progress);
        // A Manhattan distance of up to four pixels allows for rounding when halving sizes.
        QVERIFY((progress->geometry().center() - window->geometry().center()).manhattanLength() <= 4);
        QTRY_VERIFY_WITH_TIMEOUT(
            progress->Label1->text().contains("Ожидание окончания распаковки другой программой"),
            k_run_timeout_ms);
        other_program.reset();
        QTRY_VERIFY_WITH_TIMEOUT(window.idle(), k_run_timeout_ms);
    }

    // The box is as wide as its texts: the widest line keeps the margin the box has on its left, and
    // the button stays in the corner below the text.
    void theAboutBoxTakesTheWidthItsTextsNeed() {
        // The first case builds the box with its own default text, and the second gives a long
        // text.
        for (const auto& text :
             {QString(), about_text("Sep 30 2026", "23:59:59") + " (сборка для проверки)"}) {
            std::unique_ptr<TAboutForm> about = text.isEmpty() ? std::make_unique<TAboutForm>(nullptr)
                                                               : std::make_unique<TAboutForm>(nullptr, text);
            about->show();
            const auto* label = about->lblText;
            QVERIFY(label->width() >= label->sizeHint().width());
            // The space right of the label must be at least the label's left margin. The failure
            // message reports the margin found.
            QVERIFY2(
                about->width() - 1 - label->geometry().right() >= label->x(),
                qPrintable(
                    QString("%1 px right of the text").arg(about->width() - 1 - label->geometry().right())));
            const auto* button = about->findChild<QWidget*>("btnExit");
            // The button must lie fully inside the box and below the label's bottom edge.
            QVERIFY(about->rect().contains(button->geometry()));
            QVERIFY(button->y() > label->geometry().bottom());
        }
    }

    void theAboutBoxGivesTheBuildDateInTheProgramsFormat() {
        // The date is given as compilers give it, with the day padded to two characters. The time
        // includes seconds.
        const auto text = about_text("Dec  2 2026", "09:05:31");
        // The day loses its padding, the month is spelled out in Russian, the hour loses its
        // leading zero and the seconds are dropped.
        QVERIFY2(text.contains("Дата / время компиляции: 2 декабря 2026г. 9:05"), qPrintable(text));
        QVERIFY(text.contains("2026 г."));
        QVERIFY(!text.contains("Dec"));
    }

    void thePackageOfTheCommandLineIsUnpackedOnceShownAndAMissingOneIsIgnored() {
        StateFolder state;
        const auto package = state.write_package("p.zreg");
        {
            // A command-line package that does not exist starts nothing and writes nothing to the
            // log.
            Window window(state, state.input("missing.zreg"));
            window->show();
            QCoreApplication::processEvents();
            QVERIFY(window.idle());
            QVERIFY(window.log().isEmpty());
        }
        Window window(state, package);
        window->show();
        // An existing package runs once the window is shown, with one end signal.
        QTRY_VERIFY_WITH_TIMEOUT(window.end_signals == 1 && window.idle(), k_run_timeout_ms);
        QVERIFY(state.registered(package));
    }

    // A first start without settings asks for the folders before anything is unpacked; the package
    // of the command line waits for the answer and then goes to the folders given.
    void aFirstStartAsksForTheFoldersFirst() {
        // Removing the settings file makes this a first start.
        StateFolder state;
        std::filesystem::remove(state.path() + "talvex2.ini");
        const auto package = state.write_package("p.zreg");
        Window window(state, package);
        bool asked = false;
        QTimer answer; // the dialog opens once the window is shown
        // The timer polls every 10 ms for the modal dialog, stopping at the first one it finds.
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* form = qobject_cast<TOptForm*>(QApplication::activeModalWidget());
            if (!form)
                return;
            answer.stop();
            asked = true;
            QVERIFY(window.idle()); // nothing runs while the question is open
            form->Edit1->setText(qtext(state.input()));
            form->Edit2->setText(qtext(state.data()));
            QTest::mouseClick(form->MyButton1, Qt::LeftButton);
        });
        answer.start();
        window->show();
        // The command-line package runs only after the answer, into the folders given.
        QTRY_VERIFY_WITH_TIMEOUT(asked && window.end_signals == 1 && window.idle(), k_run_timeout_ms);
        QVERIFY(state.registered(package));
        // The unpacked file lands under the data folder given in the dialog.
        QVERIFY(std::filesystem::exists(state.data("Север/1/x.realtim")));
    }

    // A first start whose settings dialog is cancelled unpacks nothing, not even into the default data
    // folder: the packages of the command line, of a later start and of "Распаковать все данные" wait
    // in ".files", and the log says why. Once the folders are given, the waiting packages are unpacked.
    // The end does not write the unconfirmed defaults into the settings file.
    void aFirstStartUnpacksNothingUntilTheFoldersAreConfirmed() {
        // Two packages in different areas let the command-line package and the later handover be
        // told apart.
        StateFolder state;
        std::filesystem::remove(state.path() + "talvex2.ini");
        const auto first = state.write_package("p.zreg", "A", "1");
        const auto second = state.write_package("q.zreg", "B", "2");
        {
            Window window(state, first);
            bool cancelled = false;
            QTimer answer; // the dialog opens once the window is shown
            answer.setInterval(10);
            QObject::connect(&answer, &QTimer::timeout, [&] {
                if (auto* form = qobject_cast<TOptForm*>(QApplication::activeModalWidget())) {
                    answer.stop();
                    cancelled = true;
                    QTest::mouseClick(form->MyButton2, Qt::LeftButton);
                }
            });
            answer.start();
            window->show();
            // QTRY waits until the dialog has been found and cancelled. processEvents then lets
            // the window finish handling the cancel.
            QTRY_VERIFY(cancelled);
            QCoreApplication::processEvents();
            window->hand_over(second); // as a later start hands it over
            window.trigger("tbtnExtract");
            // With folders unconfirmed, the run is refused at once, so the window is idle straight
            // after the trigger.
            QVERIFY(window.idle());
            QVERIFY2(window.log().contains(qtext("Пакет " + first +
                                                 " не распакован: папки для данных ещё не "
                                                 "подтверждены (Настройка → Нстройки программы...)")),
                     qPrintable(window.log()));
            QVERIFY(window.log().contains(qtext("Пакет " + second + " не распакован")));
            QVERIFY(window.log().contains("Распаковка не выполнена: папки для данных ещё не подтверждены"));
            QVERIFY(window->close());
        }
        // The file holds both packages in handover order. take_handover_files empties it, so the
        // append puts them back for the next start.
        QCOMPARE(take_handover_files(state.path() + ".files"), (std::vector<std::string>{first, second}));
        append_handover_files(state.path() + ".files", {first, second});
        // Nothing was created in the default data folder under HOME, and no data folder was
        // written to the settings file.
        QVERIFY(!std::filesystem::exists(home.path() + "gtidata"));
        QVERIFY(!state.registered(first));
        QVERIFY(!IniSection::read(state.path() + "talvex2.ini", "options").get("to_path"));

        // The next start asks again; given the folders, it unpacks what waited.
        Window window(state);
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* form = qobject_cast<TOptForm*>(QApplication::activeModalWidget())) {
                answer.stop();
                form->Edit1->setText(qtext(state.input()));
                form->Edit2->setText(qtext(state.data()));
                QTest::mouseClick(form->MyButton1, Qt::LeftButton);
            }
        });
        answer.start();
        window->show();
        QTRY_VERIFY_WITH_TIMEOUT(window.end_signals == 1 && window.idle(), k_run_timeout_ms);
        // Both waiting packages are unpacked by the one run the next start makes.
        QVERIFY(state.registered(first) && state.registered(second));
        QVERIFY(std::filesystem::exists(state.data("B/2/x.realtim")));
    }

    // Folders that are not set, or set as relative paths, are never used: not by the packed-file list
    // (which would show the folder the program was started from), not by a run, not by a drop.
    void foldersNotSetOrRelativeAreNeverUsed() {
        // The first row leaves both folders empty. The second sets them as relative paths.
        const std::vector<std::pair<std::string, std::string>> settings = {{"", ""}, {"in/", "data/"}};
        for (const auto& [from_path, to_path] : settings) {
            StateFolder state;
            state.root.write("talvex2.ini",
                             "[options]\nto_path=" + to_path + "\nfrom_path=" + from_path + "\n");
            const auto package = state.write_package("p.zreg");
            // The current folder is remembered, because it is restored before the state folder is
            // removed at the end of the iteration.
            const auto started_in = QDir::currentPath();
            QDir::setCurrent(qtext(state.input())); // where an unusable folder would lead
            Window window(state);
            // The packed-file list stays empty, although a package lies in the current folder.
            QCOMPARE(window->ListView1->count(), 0);
            window.trigger("tbtnExtract");
            QVERIFY(window.idle());
            QVERIFY(window.log().contains("не выполнена"));
            // Dropping the package must also be refused, and exactly one problem is reported.
            window->drop_files({package});
            QCOMPARE(window.problems.size(), 1);
            QDir::setCurrent(started_in);
            QVERIFY(!state.registered(package));
            // No unpacked area folder or package copy appears in the input folder, where an
            // unusable folder would have led.
            QVERIFY(!std::filesystem::exists(state.input("Север")));
            QVERIFY(!std::filesystem::exists(state.input("p.zreg/p.zreg")));
        }
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
