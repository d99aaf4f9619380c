#pragma once

// The main window: the packages waiting in the input folder, the areas and wells already unpacked
// with the files of the selected well, and the log. It starts the extraction runs (one at a time,
// later hand-overs queued), keeps the settings and its layout in "talvex2.ini" and answers the
// hand-over of a second start. Its file commands delete packages and unpacked data to the trash,
// copy an area or well elsewhere, copy files dropped on it into the input folder and open a file of
// a well; the copies and deletions run off the user-interface thread under a progress dialog.

#include "app/browser_model.h"
#include "app/controls.h"
#include "app/file_commands.h"
#include "app/latest_work.h"
#include "pipeline/configuration.h"
#include "pipeline/state_folder.h"

#include <QMainWindow>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class ExtractionRun;
class FileOperation;
struct FileWork;
class QAction;
class QListWidget;
class QPlainTextEdit;
class QSplitter;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class Tfrm_progress;

class TRecMainForm : public QMainWindow {
    Q_OBJECT

public:
    // folders hold the settings, the registry with the hand-over files, and the work folder;
    // command_line_packages are the packages named on the command line.
    TRecMainForm(const StateFolders& folders, std::vector<std::string> command_line_packages = {});
    ~TRecMainForm() override;

    // Starts a run of one package, or of every package of the input folder for an empty path;
    // does nothing while a run is in progress. Before the user has confirmed the folders nothing is
    // unpacked: a package waits in ".files" and the log says why.
    void start_run(const std::string& package);

    // A package handed over by a later start: unpacked now, or queued while a run or a file
    // operation is in progress. An empty path only brings the window to the front. Packages left in
    // ".files" are taken too.
    void hand_over(const std::string& package);

    // Ends the program as "Выход" does, also during a run: the run stops once the package in hand is
    // done, a file operation is cancelled, open questions are answered with their cancel button;
    // then the window closes, saving the registry, the settings and the layout. Packages still
    // queued are kept in ".files" for the next start.
    void request_quit();

    // Appends "<date and time> \t <text>" to the log.
    void append_log_line(const std::string& text);

    // The progress window of the run in progress; null between runs.
    Tfrm_progress* progress_window() const { return progress; }
    const CONFIGURATION& configuration() const { return settings; }
    // A refresh of the packed list or of the tree has not been shown yet.
    bool refreshing() const { return packed_scan.pending() || tree_scan.pending(); }

    // How the end of the last queued run is signalled (the desktop's "complete" sound).
    std::function<void()> signal_end_of_runs;
    // How a problem reaches the user: settings not written at the end, items a file operation
    // could not copy or delete.
    std::function<void(const QString& text)> report_problem;

    // The seams of the file commands, replaced by tests: a Yes/No question (true for Yes), the
    // folder chooser, the desktop trash (true when the trash took the item; called off the
    // user-interface thread) and the opener of a well's file.
    std::function<bool(const QString& caption, const QString& text, bool yes_by_default)> ask;
    std::function<QString(QWidget* parent, const QString& title)> choose_folder;
    std::function<bool(const std::string& path)> move_to_trash;
    std::function<void(const std::string& path, FileOpener opener)> open_file;

    // The copy or deletion in progress; null when none.
    FileOperation* file_operation() const { return file_work.get(); }

    // Copies files dropped on the window into the input folder once the user agrees.
    void drop_files(const std::vector<std::string>& names);

    // Commands and handlers, named after their controls. The menu commands live in main_window.cpp,
    // the file commands in main_window_file_commands.cpp, the views' handlers in main_window_views.cpp.
    void tbtnExtractClick();         // tool button " Распаковать все данные "
    void tbtnDeleteClick();          // tool button " Удалить файл "
    void tbtnCopyToClick();          // tool button " Копировать в... "
    void tbtbDeleteExtractedClick(); // tool button " Удалить данные "
    void btnShowFileClick();         // button "Просмотр файла"
    void GridDblClick();             // a double click on the file grid
    void N10Click();                 // "Вид" > "Обновить списки" (F5)
    void N4Click();                  // "Настройка" > "Нстройки программы..."
    void N8Click();                  // "Справка" > "О программе..."
    void mnuExitClick();             // "Файл" > "Выход" (Alt+X)
    // A tree item became the current one.
    void TreeChange(QTreeWidgetItem* item);
    // The background of a row of the file grid: rows of one trip share a colour and consecutive
    // trips alternate between the window colour and pale green; a row without trip is pale cyan.
    TColor GridGetDrawParams(int row) const;

    Container* MyContainer1;
    Container* MyContainer2;
    Container* MyContainer4;
    QToolBar* ToolBar1;
    QToolBar* ToolBar2;
    QListWidget* ListView1;
    QTreeWidget* Tree;
    StringGrid* Grid;
    TMyRectangle* MyRectangle1;
    Button* btnShowFile;
    QPlainTextEdit* Memo1;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The widgets and their layout (main_window_layout.cpp).
    void create_widgets();
    void create_menu();
    QAction* add_action(const char* name, const QString& text, const QIcon& icon,
                        void (TRecMainForm::*handler)());
    void load_layout();
    void save_layout();
    // Widens the tree's pane to what its items need, up to most of the unpacked-data container,
    // unless the user has set its width.
    void fit_tree_pane();

    // The views (main_window_views.cpp). The lists are read on a worker thread and shown when ready;
    // a refresh started meanwhile supersedes the one before.
    void refresh_packed_list();
    void refresh_tree();
    void show_packed_list(const std::vector<PackedItem>& items);
    void show_tree(std::shared_ptr<TREE_NODE> root);
    void add_tree_items(QTreeWidgetItem* parent, const TREE_NODE& node);
    void fill_grid(const std::vector<PORE_FILES>& files);
    const TREE_NODE* selected_node() const;
    // Reads, away from the user-interface thread, how fresh each well's data is, and shows it in the
    // tree; again every minute, so the ages stay true.
    void start_freshness();
    void show_freshness(const std::map<std::string, std::optional<std::uint32_t>>& newest);

    // The runs and their queue (main_window_runs.cpp).
    void run_ended();
    void keep_until_confirmed(const std::string& package);
    void take_handover_files();
    void queue_or_start(const std::string& package);
    // Starts the first queued package that can be started; true when a run is in progress then.
    bool start_next_pending();

    // The file commands (main_window_file_commands.cpp).
    void delete_routine(const std::vector<std::string>& listed, std::function<void()> then);
    void delete_for_good_routine(std::vector<std::string> paths, std::function<void()> then);
    void copy_routine(const std::vector<std::string>& sources, const std::string& destination,
                      std::function<void()> then);
    void run_file_work(const QString& title, std::function<void(FileWork&)> body,
                       std::function<void(const FileWork&)> then);
    void file_work_ended();

    const std::string folder; // the state folder
    const std::string settings_file;
    const std::string registry_file;
    const std::string handle_file;
    const std::string handover_file;
    const std::string work_folder;
    const std::vector<std::string> command_line_packages;

    CONFIGURATION settings;
    std::string from_path; // the input folder the packed-file list shows
    std::deque<std::string> pending;
    Tfrm_progress* progress = nullptr;
    std::unique_ptr<ExtractionRun> run;
    std::unique_ptr<FileOperation> file_work;
    std::function<void(const FileWork&)> after_file_work;
    std::shared_ptr<TREE_NODE> tree_root;
    std::map<std::string, bool> quiet_wells; // by well folder
    bool shown_well_quiet = false;           // the grid lists a quiet well's files
    LatestWork packed_scan{this};
    LatestWork tree_scan{this};
    LatestWork freshness_read{this}; // a tree built anew makes older reads stale

    QSplitter* vertical_splitter;   // the panes over the log
    QSplitter* horizontal_splitter; // packed data beside unpacked data
    QSplitter* tree_splitter;       // the tree beside the file grid
    int saved_packed_width = 0;     // container sizes from the layout, applied once shown
    int saved_log_height = 0;
    int saved_tree_width = 0;
    bool tree_width_chosen = false; // by the user, now or at an earlier start
    bool shown_once = false;
    bool quitting = false;
    bool closed = false;            // the window has saved everything and closed
    bool asking_settings = false;   // the settings dialog of a first start is open
    bool folders_confirmed = false; // nothing is unpacked before
    bool settings_unsaved = false;  // accepted in the dialog, but the settings file could not be written
};
