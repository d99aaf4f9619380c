// talvex2-screenshots: shows the program's windows on the demo's sample data and saves a picture of
// each, for reviewing the layout: the main window with a well selected, the settings dialog, the
// progress window during a run and the about box. scripts/screenshot runs it under Xvfb.
//
// Usage: talvex2-screenshots <state folder> <output folder>
// The state folder holds the talvex2.ini that names the sample input and data folders.

#include "app/about_form.h"
#include "app/app_events.h"
#include "app/main_window.h"
#include "app/opt_form.h"
#include "app/progress_form.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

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

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: talvex2-screenshots <state folder> <output folder>\n");
        return 2;
    }
    const std::string state = std::string(argv[1]) + "/";
    const QString output = QString(argv[2]) + "/";

    TRecMainForm window(state, "");
    window.signal_end_of_runs = [] {};
    window.show();
    window.Tree->setCurrentItem(first_well(*window.Tree));
    bool all_saved = true;
    ProgressShot shot(output + "progress.png");

    QTimer::singleShot(300, [&] {
        all_saved &= save(window, output + "main-window.png");

        TOptForm settings(&window);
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
                window.close();
            });
        };
    });
    QApplication::exec();
    return all_saved ? 0 : 1;
}
