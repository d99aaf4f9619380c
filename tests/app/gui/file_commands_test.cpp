// The file commands of the main window driven as a user drives them: files dropped on the window,
// packages and unpacked data deleted to the trash (a trash of the test's own), a well copied to a
// folder, and a well's file opened by its kind. The questions are answered and the opener recorded
// through the window's seams.

#include "app/file_operation.h"
#include "app/main_window.h"
#include "tests/app/gui/window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <memory>

namespace fs = std::filesystem;

namespace QTest {
// A folder tree in a failure message: one "name: contents" a line.
template <> inline char* toString(const std::map<std::string, std::string>& tree) {
    // QCOMPARE prints a folder tree through this: each entry on its own line, with contents cut to
    // 40 characters plus "...".
    std::string text;
    for (const auto& [name, contents] : tree)
        text += "\n  " + name + ": " + (contents.size() > 40 ? contents.substr(0, 40) + "..." : contents);
    // QTest frees the returned text with delete[], which is why it is duplicated with qstrdup.
    return qstrdup(text.c_str());
}
} // namespace QTest

namespace {

// Long enough for operations that run on worker threads, such as copies of several megabytes.
constexpr int k_timeout_ms = 30000;

// One call to the window's ask seam, kept so tests can check how many questions came and what they
// said.
struct Question {
    QString caption;
    QString text;
};

// A main window whose questions take their answers from a list and whose opener is recorded.
struct Window {
    explicit Window(const StateFolder& state) : form(std::make_unique<TRecMainForm>(state.path())) {
        form->report_problem = [this](const QString& text) { problems << text; };
        // The third argument is ignored; answers are taken from the front of the list, and an
        // empty list answers no.
        form->ask = [this](const QString& caption, const QString& text, bool) {
            asked.push_back({caption, text});
            return !answers.isEmpty() && answers.takeFirst();
        };
        form->open_file = [this](const std::string& path, FileOpener opener) {
            opened.emplace_back(path, opener);
        };
        QTRY_VERIFY(!form->refreshing()); // the lists are read on a worker thread
    }
    TRecMainForm* operator->() const { return form.get(); }
    // Looks the action up by its object name, the name the window gives its toolbar buttons.
    void trigger(const char* action) const { form->findChild<QAction*>(action)->trigger(); }
    // The state every test waits for after a command: no operation running, the window enabled
    // again, and no refresh under way.
    bool idle() const { return !form->file_operation() && form->isEnabled() && !form->refreshing(); }
    void select(const QString& caption) const {
        // The tree is searched at every depth for an item with exactly this caption.
        const auto found = form->Tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY(!found.isEmpty());
        form->Tree->setCurrentItem(found.front());
    }
    QStringList tree_captions() const {
        QStringList captions;
        // The wildcard with a recursive match returns every tree item in tree order.
        for (auto* item : form->Tree->findItems("*", Qt::MatchWildcard | Qt::MatchRecursive))
            captions << item->text(0);
        return captions;
    }
    QStringList packed_list() const {
        QStringList names;
        for (int row = 0; row < form->ListView1->count(); ++row)
            names << form->ListView1->item(row)->text();
        return names;
    }

    std::unique_ptr<TRecMainForm> form;
    QList<bool> answers;
    std::vector<Question> asked;
    std::vector<std::pair<std::string, FileOpener>> opened;
    QStringList problems;
};

void drop(TRecMainForm& window, const std::vector<std::string>& files) {
    QList<QUrl> urls;
    for (const auto& file : files)
        urls << QUrl::fromLocalFile(qtext(file));
    QMimeData mime;
    mime.setUrls(urls);
    // A drop is accepted only if the window first accepts the drag entering it.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &dropped);
}

// Area "A" with well "W": a file, a nested folder, an empty file and a link out of the data folder.
void write_well(const StateFolder& state) {
    // 100000 bytes, large enough to exercise the copy and trash paths.
    state.root.write("data/A/W/1.realtim", std::string(100000, 't'));
    state.root.write("data/A/W/nested/2.realdep", "depth");
    state.root.write("data/A/W/empty.rac", "");
    state.root.write("outside.txt", "outside");
    // The link points outside the data folder, and the tests check that its target survives every
    // deletion.
    fs::create_symlink(state.path() + "outside.txt", state.data("A/W/link"));
}

} // namespace

class FileCommandsTest : public QObject {
    Q_OBJECT

    TempFolder home; // the user's home, config and trash in the test
    // With XDG_DATA_HOME set below, the freedesktop trash keeps its files in "Trash/files" under
    // it.
    std::string trash() const { return home / "data/Trash/files/"; }

private slots:
    void initTestCase() {
        // The trash goes where the home is: on the test's own file system.
        qputenv("HOME", QByteArray::fromStdString(home.path()));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home / "data"));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home / "config"));
    }
    // Emptying the trash after each test means each trash comparison sees only that test's items.
    void cleanup() { fs::remove_all(trash()); }

    // A failure the work did not foresee (a listing that fails midway) is a named problem of the
    // operation, never the end of the program.
    void anExceptionOfTheWorkBecomesANamedProblem() {
        // A FileOperation gets an owner widget, a title, the work to run and a callback for when
        // it ends.
        QWidget owner;
        bool ended = false;
        FileOperation operation(
            &owner, "t",
            [](FileWork&) {
                throw fs::filesystem_error("не удалось прочитать папку", "/share/Area",
                                           std::make_error_code(std::errc::io_error));
            },
            [&] { ended = true; });
        // The work runs apart from the test, so the end is waited for instead of checked at once.
        QTRY_VERIFY(ended);
        QCOMPARE(operation.work().problems.size(), std::size_t(1));
        QVERIFY(QString::fromStdString(operation.work().problems[0]).contains("/share/Area"));
    }

    void droppedFilesAreCopiedIntoTheInputFolderOnlyAfterYes() {
        // Ten packages sit outside the data folders; the first drop uses nine of them, the second
        // all ten.
        StateFolder state;
        std::vector<std::string> files;
        for (int i = 0; i < 10; ++i)
            files.push_back(
                state.root.write("outside/" + std::to_string(i) + ".zreg", "package " + std::to_string(i)));
        Window window(state);

        window.answers = {false};
        // Nine files bring the list form of the question, and the answer is no.
        drop(*window.form, {files.begin(), files.end() - 1});
        QTRY_COMPARE(window.asked.size(), std::size_t(1));
        QCOMPARE(window.asked[0].caption, QString("Копирование упакованных данных"));
        for (auto file = files.begin(); file != files.end() - 1; ++file)
            QVERIFY(window.asked[0].text.contains("\n" + qtext(*file) + "\n"));
        QVERIFY(window.asked[0].text.endsWith("В папку " + qtext(state.input()) + " ?"));
        // After a no the window is idle at once, and neither the input folder nor the package list
        // has changed.
        QVERIFY(window.idle());
        QVERIFY(fs::is_empty(state.input()));
        QVERIFY(window.packed_list().isEmpty());

        window.answers = {true};
        drop(*window.form, files);
        QTRY_COMPARE(window.asked.size(), std::size_t(2));
        QCOMPARE(window.asked.back().text, qtext("Копировать файлы в папку " + state.input() + " ?"));
        // Right after the yes, the window is disabled while the copy runs, and its progress dialog
        // carries the copy title.
        QVERIFY(!window->isEnabled());
        QCOMPARE(window->file_operation()->dialog()->windowTitle(), QString(" Копирование файлов..."));
        QTRY_VERIFY_WITH_TIMEOUT(window.idle(), k_timeout_ms);
        // The input folder now matches the outside folder byte for byte.
        QCOMPARE(folder_tree(state.input()), folder_tree(state.path() + "outside"));
        QCOMPARE(window.packed_list().size(), 10);
        QVERIFY(window.problems.isEmpty());
    }

    void deletingTheDataWithTheRootSelectedEmptiesTheTreeAfterYes() {
        StateFolder state;
        write_well(state);
        Window window(state);
        // With the root selected, the deletion covers the whole data folder.
        window.select("Все данные");
        const auto before = folder_tree(state.data());

        window.answers = {false};
        window.trigger("tbtbDeleteExtracted");
        // The question is asked at once when the action is triggered, so no waiting is needed
        // before counting.
        QCOMPARE(window.asked.size(), std::size_t(1));
        QCOMPARE(window.asked[0].caption, QString("Удаление файлов"));
        QCOMPARE(window.asked[0].text,
                 qtext("Переместить в корзину папку \"" + state.path() + "data\" со всем её содержимым?"));
        QVERIFY(window.idle());
        QCOMPARE(folder_tree(state.data()), before);
        QCOMPARE(window.tree_captions(), QStringList({"Все данные", "Площадь A", "Скважина W"}));

        window.answers = {true};
        window.trigger("tbtbDeleteExtracted");
        QTRY_VERIFY_WITH_TIMEOUT(window.idle(), k_timeout_ms);
        QVERIFY(!fs::exists(state.data()));
        // The whole data folder lies in the trash unchanged, and the file its link pointed to is
        // untouched.
        QCOMPARE(folder_tree(trash() + "data"), before);
        QCOMPARE(read_file(state.path() + "outside.txt"), std::string("outside"));
        QCOMPARE(window.tree_captions(), QStringList({"Все данные"}));
        // With the data folder gone, the action has nothing to ask about.
        window.trigger("tbtbDeleteExtracted"); // nothing left to ask about
        QCOMPARE(window.asked.size(), std::size_t(2));
    }

    void withoutATrashASecondQuestionComesBeforeDeletingForGood() {
        StateFolder state;
        write_well(state);
        Window window(state);
        // A trash that always refuses leads to the second question about deleting for good.
        window->move_to_trash = [](const std::string&) { return false; };
        window.select("Скважина W");

        // Yes to the trash question, then no to deleting for good: the well must stay.
        window.answers = {true, false};
        window.trigger("tbtbDeleteExtracted");
        QTRY_VERIFY_WITH_TIMEOUT(window.idle(), k_timeout_ms);
        QCOMPARE(window.asked.size(), std::size_t(2));
        QCOMPARE(window.asked[1].caption, QString("Удаление без корзины"));
        QVERIFY(window.asked[1].text.contains(qtext(state.data("A/W"))));
        QVERIFY(fs::exists(state.data("A/W/1.realtim")));

        // Yes twice deletes the well for good, and the count of questions reaches four.
        window.answers = {true, true};
        window.trigger("tbtbDeleteExtracted");
        QTRY_VERIFY_WITH_TIMEOUT(window.idle(), k_timeout_ms);
        QCOMPARE(window.asked.size(), std::size_t(4));
        QVERIFY(!fs::exists(state.data("A/W")));
        QCOMPARE(read_file(state.path() + "outside.txt"), std::string("outside"));
        QCOMPARE(window.tree_captions(), QStringList({"Все данные", "Площадь A"}));
        QVERIFY(window.problems.isEmpty());
    }

    void deletingSelectedPackagesMovesExactlyThoseToTheTrash() {
        StateFolder state;
        for (const char* name : {"a.zreg", "b.rar", "c.7z_reg"})
            state.root.write(std::string("input/") + name, name);
        Window window(state);
        window.trigger("tbtnDelete");
        // With nothing selected, the command asks nothing.
        QVERIFY(window.asked.empty()); // nothing selected

        for (const char* name : {"a.zreg", "c.7z_reg"})
            window->ListView1->findItems(name, Qt::MatchExactly).front()->setSelected(true);
        window.answers = {true};
        window.trigger("tbtnDelete");
        QTRY_VERIFY_WITH_TIMEOUT(window.idle(), k_timeout_ms);
        QCOMPARE(window.asked.size(), std::size_t(1));
        // The question lists the selected paths, each on its own line, in list order.
        QVERIFY(window.asked[0].text.contains(
            qtext(state.input("a.zreg") + "\n" + state.input("c.7z_reg") + "\n")));
        QCOMPARE(folder_tree(trash()),
                 (std::map<std::string, std::string>{{"a.zreg", "a.zreg"}, {"c.7z_reg", "c.7z_reg"}}));
        QCOMPARE(folder_tree(state.input()), (std::map<std::string, std::string>{{"b.rar", "b.rar"}}));
        // The package list is read again after the deletion.
        QCOMPARE(window.packed_list(), QStringList({"b.rar"}));
    }

    void copyToGivesTheWellFolderByteForByteAndAsksBeforeMerging() {
        StateFolder state;
        write_well(state);
        const auto destination = state.root.make_folder("D");
        Window window(state);
        // The chooser seam returns "D" only for the copy dialog's title; any other title gets an
        // empty answer.
        window->choose_folder = [&](QWidget*, const QString& title) {
            return title == "Путь для копирования" ? qtext(state.path() + "D") : QString();
        };
        window.select("Скважина W");

        window.trigger("tbtnCopyTo");
        QVERIFY(!window->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(window.idle(), k_timeout_ms);
        // "D" holds no well yet, so the first copy asks no question.
        QVERIFY(window.asked.empty());
        QCOMPARE(folder_tree(destination + "W"), folder_tree(state.data("A/W")));
        QVERIFY(fs::is_symlink(destination + "W/link"));

        // A change made in the destination shows whether the refused merge below leaves it alone.
        write_file(destination + "W/1.realtim", "changed in D");
        window.answers = {false};
        window.trigger("tbtnCopyTo");
        QVERIFY(window.idle());
        QCOMPARE(window.asked.size(), std::size_t(1));
        // The merge question names the destination and the well already in it.
        QVERIFY(window.asked[0].text.contains(qtext("В папке " + destination + " уже есть:\n\nW\n")));
        QCOMPARE(read_file(destination + "W/1.realtim"), std::string("changed in D"));

        window.answers = {true};
        window.trigger("tbtnCopyTo");
        QTRY_VERIFY_WITH_TIMEOUT(window.idle(), k_timeout_ms);
        QCOMPARE(folder_tree(destination + "W"), folder_tree(state.data("A/W")));

        const auto choose_d = window->choose_folder;
        // An empty choice acts as a cancelled dialog: no question, no problem, nothing copied.
        window->choose_folder = [](QWidget*, const QString&) { return QString(); };
        window.trigger("tbtnCopyTo");
        QVERIFY(window.idle());
        QCOMPARE(window.asked.size(), std::size_t(2));
        QVERIFY(window.problems.isEmpty());

        // A folder where a file would go: one message names it, the rest is copied.
        fs::remove(destination + "W/empty.rac");
        // A non-empty folder now stands where "empty.rac" would go.
        state.root.make_folder("D/W/empty.rac/inner");
        // Removing "2.realdep" from the destination lets its return show that the rest of the copy
        // went on.
        fs::remove(destination + "W/nested/2.realdep");
        window->choose_folder = choose_d;
        window.answers = {true};
        window.trigger("tbtnCopyTo");
        QTRY_VERIFY_WITH_TIMEOUT(window.idle(), k_timeout_ms);
        // Exactly one problem is reported, and it names the blocked path.
        QCOMPARE(window.problems.size(), 1);
        QVERIFY(window.problems[0].contains(qtext(destination + "W/empty.rac")));
        QCOMPARE(read_file(destination + "W/nested/2.realdep"), std::string("depth"));
    }

    void cancellingACopyKeepsWholeFilesOnly() {
        StateFolder state;
        for (int i = 0; i < 8; ++i)
            state.root.write("data/A/W/" + std::to_string(i) + ".realtim",
                             std::string(4 << 20, char('a' + i)));
        const auto destination = state.root.make_folder("D");
        Window window(state);
        window->choose_folder = [&](QWidget*, const QString&) { return qtext(destination); };
        window.select("Скважина W");

        window.trigger("tbtnCopyTo");
        auto* dialog = window->file_operation()->dialog();
        // The progress dialog's push button is its cancel button; clicking it marks the work as
        // cancelled at once.
        dialog->findChild<QPushButton*>()->click();
        QVERIFY(window->file_operation()->work().cancelled);
        QTRY_VERIFY_WITH_TIMEOUT(window.idle(), k_timeout_ms);
        // However far the copy came, every file there is whole and nothing else is left behind.
        if (fs::exists(destination + "W"))
            for (const auto& [name, bytes] : folder_tree(destination + "W"))
                QCOMPARE(bytes, read_file(state.data("A/W/" + name)));
        QVERIFY(window.problems.isEmpty());
    }

    void aWellFileOpensByItsKind() {
        StateFolder state;
        for (const char* name : {"a.TXT", "1.REALTIM", "x.bin"})
            state.root.write(std::string("data/A/W/") + name);
        Window window(state);
        window.select("Скважина W");
        const std::vector<std::pair<QString, std::vector<std::pair<std::string, FileOpener>>>> cases = {
            {" a.TXT", {{state.data("A/W/a.TXT"), FileOpener::text_editor}}},
            {" 1.REALTIM", {{state.data("A/W/1.REALTIM"), FileOpener::realtime_viewer}}},
            {" x.bin", {}},
        };
        for (const auto& [shown, expected] : cases) {
            const auto found = window->Grid->findItems(shown, Qt::MatchExactly);
            QVERIFY2(!found.isEmpty(), qPrintable(shown));
            // Choosing a cell in the row makes that row's file the current one for both ways of
            // opening it.
            window->Grid->setCurrentCell(found.front()->row(), 1);
            window.opened.clear();
            window->btnShowFile->click();
            QVERIFY2(window.opened == expected, qPrintable(shown));
            window.opened.clear();
            // A double-click on the grid must choose the same opener as the button.
            window->GridDblClick();
            QVERIFY2(window.opened == expected, qPrintable(shown));
        }
    }
};

// Builds the application object and runs each private slot; the moc include below is needed
// because the test class with Q_OBJECT is declared in this .cpp.
QTEST_MAIN(FileCommandsTest)
#include "file_commands_test.moc"
