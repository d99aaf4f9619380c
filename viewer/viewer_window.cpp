/*
 * Runs the main window: a tab widget whose pages start as a placeholder label and are replaced by
 * a FileView, or an error label, once a worker thread started through QtConcurrent has read the
 * file and a QFutureWatcher brings the result back to the UI thread. Files that show newest first
 * get a first view built from the newest records, which the whole read later replaces. Each
 * in-flight read holds a QPointer to the widget it will replace, so a tab closed meanwhile simply
 * discards its result. pending counts reads in flight: it is raised by open_file and by each
 * reload, and lowered only in take_place. Exports run on a worker that holds a share of the
 * document, while plot images are written on the UI thread.
 */
#include "viewer/viewer_window.h"

#include "export/export_file.h"
#include "pipeline/well_file_index.h"
#include "realtime/file_kinds.h"
#include "realtime/sector_tail.h"
#include "viewer/file_view.h"
#include "viewer/model/newest_records.h"
#include "viewer/model/sector_follower.h"
#include "viewer/track_plot.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <variant>

namespace {

// A read document with the follower of its file (none for a file that is not a sector file), or
// the message of why it could not be read.
struct ReadFile {
    std::shared_ptr<RealtimeDocument> document;
    // Null for a file that is not a sector file, which leaves the view without following.
    std::shared_ptr<SectorFollower> follower;
};
using OpenResult = std::variant<ReadFile, QString>;

// Runs on a worker thread. The follower is made before the document, and the file's identity is
// compared before and after both are made, so a merge that replaces the file in between is caught.
// Any exception from identity_of or either constructor becomes the message alternative.
OpenResult read_document(const QString& path) {
    const auto name = path.toStdString();
    try {
        // The follower must start from the file the document was read from: a merge in between
        // makes both anew.
        for (int attempt = 0;; ++attempt) {
            const auto before = identity_of(name);
            auto follower = is_sector_file_name(name) ? std::make_shared<SectorFollower>(name) : nullptr;
            auto document = std::make_shared<RealtimeDocument>(name);
            // Attempts 0, 1 and 2 at most: if the identity changed on every attempt, the third
            // pair is returned as it is.
            if (!follower || identity_of(name) == before || attempt == 2)
                return ReadFile{std::move(document), std::move(follower)};
        }
    } catch (const std::exception& error) {
        return QString::fromStdString(error.what());
    }
}

// The object name lets findChild and tests reach the action; the default empty key sequence leaves
// it without a shortcut.
QAction* action(QMenu* menu, const QString& text, const QString& name, const QKeySequence& keys = {}) {
    auto* added = menu->addAction(text);
    added->setObjectName(name);
    added->setShortcut(keys);
    return added;
}

} // namespace

ViewerWindow::ViewerWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle("Просмотр данных реального времени");
    tab_widget = new QTabWidget;
    tab_widget->setTabsClosable(true);
    tab_widget->setDocumentMode(true);
    setCentralWidget(tab_widget);
    // Deleting the page also removes its tab, so nothing else is needed before the actions are
    // brought up to date for the new current tab.
    connect(tab_widget, &QTabWidget::tabCloseRequested, this, [this](int index) {
        delete tab_widget->widget(index);
        update_actions();
    });
    connect(tab_widget, &QTabWidget::currentChanged, this, [this] { update_actions(); });

    // The default chooser uses file dialogs; tests replace it and show_error with their own
    // answers.
    choose_file = [this](const QString& caption, const QString& filter, bool saving) {
        return saving ? QFileDialog::getSaveFileName(this, caption, {}, filter)
                      : QFileDialog::getOpenFileName(this, caption, {}, filter);
    };
    show_error = [this](const QString& message) { QMessageBox::warning(this, "Ошибка", message); };

    auto* file = menuBar()->addMenu("Файл");
    connect(action(file, "Открыть...", "actionOpen", QKeySequence::Open), &QAction::triggered, this, [this] {
        const auto path =
            choose_file("Открыть файл данных",
                        QString::fromStdString("Данные реального времени (" + readable_realtime_patterns() +
                                               ");;Все файлы (*)"),
                        false);
        if (!path.isEmpty())
            open_file(path);
    });
    file->addSeparator();
    // Actions collected in file_actions are enabled only while the current tab holds a FileView.
    file_actions << action(file, "Выгрузить в LAS...", "actionExportLas");
    connect(file_actions.back(), &QAction::triggered, this, [this] { export_current(true); });
    file_actions << action(file, "Выгрузить в CSV...", "actionExportCsv");
    connect(file_actions.back(), &QAction::triggered, this, [this] { export_current(false); });
    file_actions << action(file, "Сохранить график в PNG...", "actionSavePng");
    connect(file_actions.back(), &QAction::triggered, this, [this] { save_plot(false); });
    file_actions << action(file, "Сохранить график в SVG...", "actionSaveSvg");
    connect(file_actions.back(), &QAction::triggered, this, [this] { save_plot(true); });
    file->addSeparator();
    connect(action(file, "Выход", "actionQuit", QKeySequence::Quit), &QAction::triggered, this,
            &QWidget::close);

    auto* view = menuBar()->addMenu("Вид");
    file_actions << action(view, "Показать всё", "actionShowAll", Qt::Key_Home);
    connect(file_actions.back(), &QAction::triggered, this, [this] {
        if (auto* shown = current_view())
            shown->plot().show_all();
    });
    auto* across = action(view, "Индекс по горизонтали", "actionHorizontal");
    across->setCheckable(true);
    file_actions << across;
    // Uses toggled so that the signal blocker in update_actions can sync the check mark without
    // calling set_horizontal again.
    connect(across, &QAction::toggled, this, [this](bool on) {
        if (auto* shown = current_view())
            shown->plot().set_horizontal(on);
    });
    update_actions();
}

// Every opened file raises pending once, and the take_place that ends its whole read lowers it.
void ViewerWindow::open_file(const QString& path) {
    auto* placeholder = new QLabel("Чтение файла " + path + "...");
    placeholder->setAlignment(Qt::AlignCenter);
    const int index = tab_widget->addTab(placeholder, QFileInfo(path).fileName());
    tab_widget->setTabToolTip(index, path);
    tab_widget->setCurrentIndex(index);
    ++pending;
    if (!shows_newest_first(path.toStdString())) {
        read_whole(path, placeholder);
        return;
    }
    using Newest = std::shared_ptr<const RealtimeDocument>;
    auto* watcher = new QFutureWatcher<Newest>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, placeholder = QPointer<QLabel>(placeholder), path] {
                const auto newest = watcher->result();
                watcher->deleteLater();
                const int at = placeholder ? tab_widget->indexOf(placeholder) : -1;
                // A closed tab or an empty newest-records result falls back to the whole read;
                // with no tab left, take_place discards that result and still lowers pending.
                if (at < 0 || !newest) {
                    read_whole(path, placeholder);
                    return;
                }
                auto* view = new FileView(newest);
                view->show_history_loading();
                put_in_tab(at, view, path);
                delete placeholder;
                update_actions();
                emit newest_shown(path);
                // The newest-records view now stands in for the tab, so the whole file replaces it
                // rather than the deleted placeholder.
                read_whole(path, view);
            });
    watcher->setFuture(QtConcurrent::run([path] { return read_newest_records(path.toStdString()); }));
}

// The result is applied only after the new view's curves are drawn: at once if drawn() already
// holds, otherwise on the first pyramids_applied only. The old widget therefore stays visible in
// the meantime.
void ViewerWindow::read_whole(const QString& path, QWidget* shown) {
    auto* watcher = new QFutureWatcher<OpenResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, shown = QPointer<QWidget>(shown), path] {
                const auto result = watcher->result();
                watcher->deleteLater();
                if (!std::holds_alternative<ReadFile>(result)) {
                    // The variant's second alternative is the message caught in read_document.
                    auto* failed = new QLabel("Не удалось открыть файл.\n" + std::get<1>(result));
                    failed->setObjectName("openError");
                    failed->setWordWrap(true);
                    failed->setAlignment(Qt::AlignCenter);
                    take_place(shown, failed, path, false);
                    return;
                }
                const auto file = std::get<ReadFile>(result);
                auto* view = new FileView(file.document);
                // file is captured by copy, so its document and follower outlive the watcher,
                // which is deleted later.
                const auto show = [this, view, shown, path, file] {
                    if (file.follower) {
                        view->follow(file.document, file.follower);
                        // A reload raises pending because the read_whole it starts ends in
                        // take_place, which lowers it again.
                        connect(view, &FileView::reload_wanted, this, [this, view, path] {
                            ++pending;
                            read_whole(path, view);
                        });
                    }
                    // The user who moved away from the newest records stays where he is.
                    if (const auto* newest = qobject_cast<FileView*>(shown.data());
                        newest && newest->plot().index_range() != newest->plot().whole_range())
                        view->plot().set_index_range(newest->plot().index_range().lower,
                                                     newest->plot().index_range().upper);
                    // If the user narrowed the newest-records view away from its whole range, that
                    // range is carried over; otherwise the new view keeps its own range.
                    take_place(shown, view, path, true);
                };
                // What the tab shows stays until the whole file's curves are drawn: it never goes blank.
                if (view->plot().drawn())
                    show();
                else
                    connect(&view->plot(), &TrackPlot::pyramids_applied, view, show,
                            Qt::SingleShotConnection);
            });
    watcher->setFuture(QtConcurrent::run(read_document, path));
}

// Lowers pending for every finished read, whether it succeeded, failed or lost its tab.
// file_opened is emitted in all three cases.
void ViewerWindow::take_place(QWidget* shown, QWidget* widget, const QString& path, bool read) {
    --pending;
    const int at = shown ? tab_widget->indexOf(shown) : -1;
    if (at >= 0) {
        put_in_tab(at, widget, path);
        delete shown;
    } else {
        // The replacement was never placed in the tab widget, so this deletion is the only thing
        // that frees it.
        delete widget; // the tab was closed meanwhile
    }
    update_actions();
    emit file_opened(path, read);
}

// removeTab on the current tab moves the current index elsewhere, so whether it was current is
// recorded first and restored after the insert.
void ViewerWindow::put_in_tab(int at, QWidget* widget, const QString& path) {
    const bool current = tab_widget->currentIndex() == at;
    tab_widget->removeTab(at);
    tab_widget->insertTab(at, widget, QFileInfo(path).fileName());
    tab_widget->setTabToolTip(at, path);
    if (current)
        tab_widget->setCurrentIndex(at);
}

FileView* ViewerWindow::current_view() const {
    return qobject_cast<FileView*>(tab_widget->currentWidget());
}

void ViewerWindow::update_actions() {
    const bool has_view = current_view() != nullptr;
    for (auto* shown : file_actions)
        shown->setEnabled(has_view);
    if (has_view) {
        // Found by object name, because the constructor keeps no member pointing to it.
        auto* across = findChild<QAction*>("actionHorizontal");
        // Blocks toggled, so syncing the check mark to the newly current plot does not change that
        // plot.
        const QSignalBlocker quiet(across);
        across->setChecked(current_view()->plot().horizontal());
    }
}

void ViewerWindow::export_current(bool las) {
    auto* view = current_view();
    if (view == nullptr)
        return;
    const auto output = choose_file(las ? "Выгрузить в LAS" : "Выгрузить в CSV",
                                    las ? "LAS 2.0 (*.las)" : "CSV (*.csv)", true);
    if (output.isEmpty())
        return;
    ExportRequest request;
    request.format = las ? ExportFormat::las : ExportFormat::csv;
    // Passed on so LAS exports can name the well and the area.
    request.data_folder = data_folder.toStdString();
    // The document is shared with the worker, so closing the tab meanwhile frees nothing it reads.
    const auto document = view->shared_document();
    statusBar()->showMessage("Выгрузка в " + output + "...");
    auto* watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, output] {
        const auto error = watcher->result();
        watcher->deleteLater();
        // An empty result string means success; the status message disappears after 10000 ms.
        statusBar()->showMessage(error.isEmpty() ? "Выгружено в " + output : "Выгрузка не удалась", 10000);
        if (!error.isEmpty())
            show_error(error);
        emit exported(output, error.isEmpty());
    });
    watcher->setFuture(QtConcurrent::run([document, request, output]() -> QString {
        // Held shared for the whole export, so an owner that changes the document in place, which
        // takes its access alone, waits until the export finishes.
        const std::shared_lock reading(document->access());
        try {
            // A block at a time: a well's records are read from its file as they are written out.
            const auto blocks = [&](const std::function<void(const FileStorage&)>& take) {
                document->read_blocks([&](const FileStorage& block, std::int32_t) { take(block); });
            };
            export_file(document->opened(), blocks, document->path(), request, output.toStdString());
            return {};
        } catch (const std::exception& error) {
            return QString::fromStdString(error.what());
        }
    }));
}

// Runs on the UI thread at the plot's current widget size, so the image matches what is on screen.
void ViewerWindow::save_plot(bool svg) {
    auto* view = current_view();
    if (view == nullptr)
        return;
    const auto output = choose_file(svg ? "Сохранить график в SVG" : "Сохранить график в PNG",
                                    svg ? "SVG (*.svg)" : "PNG (*.png)", true);
    if (output.isEmpty())
        return;
    TrackPlot& plot = view->plot();
    bool saved = false;
    if (svg) {
        QSvgGenerator generator;
        generator.setFileName(output);
        generator.setSize(plot.size());
        // A view box equal to the size keeps the plot's coordinates one to one with the SVG's.
        generator.setViewBox(QRect(QPoint(0, 0), plot.size()));
        generator.setTitle(QFileInfo(view->document().path().c_str()).fileName());
        QCPPainter painter;
        saved = painter.begin(&generator);
        if (saved) {
            plot.toPainter(&painter, plot.width(), plot.height());
            // Success also requires the output file to exist, since ending the painter alone is
            // not relied on to show that the file was written.
            saved = painter.end() && QFileInfo::exists(output);
        }
    } else {
        saved = plot.savePng(output, plot.width(), plot.height());
    }
    if (!saved)
        show_error("Не удалось записать файл " + output);
    statusBar()->showMessage(saved ? "Сохранено в " + output : "Не сохранено", 10000);
}
