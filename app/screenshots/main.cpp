// talvex2-screenshots: shows the program's windows on the demo's sample data and saves a picture of
// each, for reviewing the layout: the settings dialog a first start opens, the main window with a
// well selected, the settings dialog, the progress window during a run, the about box, the
// questions before deleting data and before copying dropped files (both answered No) and the
// progress of copying a well. scripts/screenshot runs it under Xvfb.
//
// Usage: talvex2-screenshots <state folder> <output folder>
// The state folder holds the talvex2.ini that names the sample input and data folders.

#include "app/about_form.h"
#include "app/app_events.h"
#include "app/file_operation.h"
#include "app/main_window.h"
#include "app/opt_form.h"
#include "app/progress_form.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

bool save(QWidget& window, const QString& file) {
    const bool saved = window.grab().save(file);
    std::printf("%s %s\n", saved ? "saved" : "NOT SAVED", qPrintable(file));
    return saved;
}

// The first well of the tree.
QTreeWidgetItem* first_well(QTreeWidget& tree) {
    const auto* root = tree.topLevelItem(0);
    for (int area = 0; root && area < root->childCount(); ++area)
        if (root->child(area)->childCount() > 0)
            return root->child(area)->child(0);
    return nullptr;
}

// Saves the progress window as it shows the second package of the run, the bar at the share of the
// first.
class ProgressShot : public QObject {
public:
    explicit ProgressShot(QString file) : file(std::move(file)) {}
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() != WM_EXTRACT_PROGRESS || taken || delivering)
            return false;
        auto& window = static_cast<Tfrm_progress&>(*target);
        delivering = true;
        QCoreApplication::sendEvent(&window, event);
        delivering = false;
        if (static_cast<ExtractProgressEvent*>(event)->is_text && ++packages == 2)
            taken = save(window, file);
        return true;
    }
    QString file;
    bool taken = false;
    bool delivering = false;
    int packages = 0;
};

// Saves the copy's progress dialog once it shows a share between the first and the last.
class CopyShot : public QObject {
public:
    explicit CopyShot(QString file) : file(std::move(file)) {}
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() != QEvent::MetaCall || taken || delivering)
            return false;
        auto& dialog = static_cast<QProgressDialog&>(*target);
        delivering = true;
        QCoreApplication::sendEvent(&dialog, event);
        delivering = false;
        if (dialog.value() >= 30 && dialog.value() < 100)
            taken = save(dialog, file);
        return true;
    }
    QString file;
    bool taken = false;
    bool delivering = false;
};

// The names of the files of the folder, at most nine, so the drop question lists them.
std::vector<std::string> some_files(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && names.size() < 9)
            names.push_back(entry.path().string());
    return names;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: talvex2-screenshots <state folder> <output folder>\n");
        return 2;
    }
    const std::string state = std::string(argv[1]) + "/";
    const QString output = QString(argv[2]) + "/";

    bool all_saved = true;
    // A first start on a state folder without settings: the settings dialog over the empty window.
    {
        const auto fresh = state + "first-start/";
        std::filesystem::create_directories(fresh);
        TRecMainForm first(fresh);
        QEventLoop shown;
        QTimer poll;
        poll.setInterval(100);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* form = qobject_cast<TOptForm*>(QApplication::activeModalWidget());
            if (!form)
                return;
            poll.stop();
            QTimer::singleShot(300, [&, form] {
                const auto screen = QGuiApplication::primaryScreen()->grabWindow(0);
                const auto file = output + "first-start-settings.png";
                const bool saved =
                    screen.copy(first.frameGeometry().united(form->frameGeometry())).save(file);
                std::printf("%s %s\n", saved ? "saved" : "NOT SAVED", qPrintable(file));
                all_saved &= saved;
                form->reject();
                first.close();
                shown.quit();
            });
        });
        poll.start();
        first.show();
        shown.exec();
    }

    TRecMainForm window(state);
    window.signal_end_of_runs = [] {};
    window.show();
    ProgressShot shot(output + "progress.png");
    std::function<void()> file_commands;

    QTimer::singleShot(300, [&] {
        // The tree is read on a worker thread: by now it is shown, with how fresh each well is.
        window.Tree->expandAll();
        window.Tree->setCurrentItem(first_well(*window.Tree));
        QApplication::processEvents();
        all_saved &= save(window, output + "main-window.png");

        TOptForm settings(&window, state + "temp.dir.tmp");
        settings.Edit1->setText(QString::fromStdString(window.configuration().from_path));
        settings.Edit2->setText(QString::fromStdString(window.configuration().to_path));
        settings.show();
        QApplication::processEvents();
        all_saved &= save(settings, output + "settings.png");
        settings.close();

        TAboutForm about(&window);
        about.show();
        QApplication::processEvents();
        all_saved &= save(about, output + "about.png");
        about.close();

        window.findChild<QAction*>("tbtnExtract")->trigger();
        window.progress_window()->installEventFilter(&shot);
        window.signal_end_of_runs = [&] {
            all_saved &= shot.taken;
            QTimer::singleShot(300, [&] { // the views lay their items out once the run has ended
                all_saved &= save(window, output + "main-window-after-run.png");
                file_commands();
            });
        };
    });

    // Each question is saved while open and answered No; nothing is deleted or copied by them.
    QStringList question_files;
    const auto real_ask = window.ask;
    window.ask = [&](const QString& caption, const QString& text, bool yes_by_default) {
        QTimer::singleShot(300, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            all_saved &= box && save(*box, output + question_files.takeFirst());
            if (box)
                box->button(QMessageBox::No)->click();
        });
        return real_ask(caption, text, yes_by_default);
    };
    CopyShot copy_shot(output + "copy-progress.png");
    file_commands = [&] {
        window.Tree->setCurrentItem(first_well(*window.Tree));
        question_files << "delete-question.png";
        window.findChild<QAction*>("tbtbDeleteExtracted")->trigger();
        question_files << "drop-question.png";
        window.drop_files(some_files(window.configuration().from_path));

        // A well with a large file, so the copy's progress is seen between its ends.
        const auto* well =
            static_cast<const TREE_NODE*>(window.Tree->currentItem()->data(0, Qt::UserRole).value<void*>());
        std::ofstream(well->path + "big.las", std::ios::binary) << std::string(64 << 20, 'x');
        window.choose_folder = [&](QWidget*, const QString&) {
            return QString::fromStdString(state + "copy-target");
        };
        std::filesystem::create_directories(state + "copy-target");
        window.findChild<QAction*>("tbtnCopyTo")->trigger();
        auto* dialog = window.file_operation()->dialog();
        dialog->installEventFilter(&copy_shot);
        dialog->show();
        auto* wait = new QTimer(&window);
        QObject::connect(wait, &QTimer::timeout, [&, wait] {
            if (window.file_operation())
                return;
            wait->stop();
            all_saved &= copy_shot.taken;
            window.close();
        });
        wait->start(100);
    };
    QApplication::exec();
    return all_saved ? 0 : 1;
}
