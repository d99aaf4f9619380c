#pragma once

// The viewer's main window: one tab per opened file, read on a worker thread so the window never
// waits on the disk. A long sector file shows its newest records first, read from its end, with a
// thin progress line while the whole file is read; the whole file takes their place once its curves
// are drawn (the plot never goes blank), in the range the user moved to or, when the user did not,
// widened to all of it. Menu "Файл": open, export to LAS and CSV (on a worker thread as well), save
// the plot as PNG or SVG; menu "Вид": show all, horizontal index.
// Every action has an object name (actionOpen, actionExportLas, actionExportCsv, actionSavePng,
// actionSaveSvg, actionShowAll, actionHorizontal, actionQuit); the file chooser and the error box are seams
// tests answer.

#include <QMainWindow>
#include <QString>

#include <functional>

class QTabWidget;
class FileView;

class ViewerWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ViewerWindow(QWidget* parent = nullptr);

    // Opens a file in a new tab; file_opened follows when it is read and drawn, or failed.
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
    // The newest records of a file are drawn while the whole of it is still being read.
    void newest_shown(const QString& path);
    void file_opened(const QString& path, bool read);
    void exported(const QString& output, bool written);

private:
    // Reads the whole file for the tab that shown stands in.
    void read_whole(const QString& path, QWidget* shown);
    // Puts widget, read from path, in the place of shown when its tab is still open; read tells
    // whether the file could be read.
    void take_place(QWidget* shown, QWidget* widget, const QString& path, bool read);
    // Puts widget in the place of the tab at, keeping it current when it was.
    void put_in_tab(int at, QWidget* widget, const QString& path);
    void export_current(bool las);
    void save_plot(bool svg);
    void update_actions();

    QTabWidget* tab_widget = nullptr;
    int pending = 0;
    QList<QAction*> file_actions; // need an opened file
};
