#pragma once

// The viewer's main window: one tab per opened file, read on a worker thread so the window never
// waits on the disk. Menu "Файл": open, export to LAS and CSV (on a worker thread as well), save
// the plot as PNG or SVG; menu "Вид": show all, horizontal index. Every action has an object name
// (actionOpen, actionExportLas, actionExportCsv, actionSavePng, actionSaveSvg, actionShowAll,
// actionHorizontal, actionQuit); the file chooser and the error box are seams tests answer.

#include <QMainWindow>
#include <QString>

#include <functional>

class QTabWidget;
class FileView;

class ViewerWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ViewerWindow(QWidget* parent = nullptr);

    // Opens a file in a new tab; file_opened follows when it was read or failed.
    void open_file(const QString& path);
    // The view of the tab shown; null while it loads or when it failed.
    FileView* current_view() const;
    QTabWidget* tabs() const { return tab_widget; }
    // Files still being read.
    int loading() const { return pending; }

    // Asks for a file name: (caption, filter, saving); an empty answer cancels.
    std::function<QString(const QString&, const QString&, bool)> choose_file;
    // Shows an error to the user.
    std::function<void(const QString&)> show_error;
    // The data folder, to name the well and the area in LAS exports.
    QString data_folder;

signals:
    void file_opened(const QString& path, bool read);
    void exported(const QString& output, bool written);

private:
    void export_current(bool las);
    void save_plot(bool svg);
    void update_actions();

    QTabWidget* tab_widget = nullptr;
    int pending = 0;
    QList<QAction*> file_actions; // need an opened file
};
