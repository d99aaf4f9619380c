// The main window itself: its creation, the commands of its menus and of " Распаковать все данные ",
// and its end (quitting, closing, saving the settings).

#include "app/main_window.h"

#include "app/about_form.h"
#include "app/app_events.h"
#include "app/beeper.h"
#include "app/configuration.h"
#include "app/desktop_opener.h"
#include "app/extraction_run.h"
#include "app/file_operation.h"
#include "app/form_state.h"
#include "app/handover_files.h"
#include "app/main_window_common.h"
#include "app/opt_form.h"
#include "app/registry_mirror.h"
#include "library/time_works.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// A question with the buttons "Да" and "Нет"; true for "Да".
bool ask_yes_no(QWidget* parent, const QString& caption, const QString& text, bool yes_by_default) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.button(QMessageBox::Yes)->setText("Да");
    box.button(QMessageBox::No)->setText("Нет");
    box.setDefaultButton(yes_by_default ? QMessageBox::Yes : QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// The trash lies in the user's data folder, which a fresh account may not have yet.
bool move_to_desktop_trash(const std::string& path) {
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    return QFile::moveToTrash(QString::fromStdString(path));
}

} // namespace

TRecMainForm::TRecMainForm(const StateFolders& folders, std::vector<std::string> command_line_packages)
    : signal_end_of_runs(signal_completion), report_problem([this](const QString& text) {
          std::fprintf(stderr, "talvex2: %s\n", qPrintable(text));
          if (!quitting) // a logout does not wait for anyone to read it
              QMessageBox::critical(this, "  ОШИБКА", text);
      }),
      ask([this](const QString& caption, const QString& text, bool yes_by_default) {
          return ask_yes_no(this, caption, text, yes_by_default);
      }),
      choose_folder(TOptForm::choose_folder), move_to_trash(move_to_desktop_trash),
      open_file(open_with_desktop), folder(folders.state), settings_file(folders.settings_file()),
      registry_file(folder + "TemporaryFileData.bin"), handle_file(folder + ".handle"),
      handover_file(folder + ".files"), work_folder(folders.cache + "temp.dir.tmp"),
      command_line_packages(std::move(command_line_packages)), settings(default_configuration()) {
    setObjectName(k_layout_section);
    setWindowTitle("Распаковка данных системы *Варда-1*");
    create_widgets();
    create_menu();
    apply_program_fonts(*this);
    set_grid_titles(*Grid, {" № Рейса ", " Имя ", " Примечание "});
    Grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(Grid->font()).height() + 4);

    std::string settings_problem;
    try {
        load_settings(settings_file, settings);
    } catch (const std::runtime_error& error) {
        settings_problem = error.what();
    }
    from_path = settings.from_path;
    folders_confirmed = settings_confirmed(settings_file);
    refresh_tree();
    refresh_packed_list();
    auto* freshness_clock = new QTimer(this);
    connect(freshness_clock, &QTimer::timeout, this, [this] { start_freshness(); });
    freshness_clock->start(60'000);
    setAcceptDrops(true);
    load_layout();
    if (!write_data_path_mirror(settings.to_path))
        append_log_line("Не удалось записать DataPath в хранилище настроек пользователя");
    if (!settings_problem.empty())
        append_log_line(settings_problem);
    if (!write_handle_file(handle_file, getpid()))
        append_log_line("Не удалось записать файл " + handle_file + ": повторный запуск откроет второе окно");
}

TRecMainForm::~TRecMainForm() = default;

void TRecMainForm::append_log_line(const std::string& text) {
    Memo1->appendPlainText(text_of(lib::timestamped(text)));
}

// Tool button " Распаковать все данные ".
void TRecMainForm::tbtnExtractClick() {
    start_run("");
}

// "Вид" > "Обновить списки" (F5).
void TRecMainForm::N10Click() {
    refresh_tree();
    refresh_packed_list();
}

// "Настройка" > "Нстройки программы...".
void TRecMainForm::N4Click() {
    if (!run_settings_dialog(this, settings, work_folder))
        return;
    append_log_line("Заданы новые настройки.");
    // Written at once and durably: a crash or a power loss later does not take them back.
    settings_unsaved = !save_settings(settings_file, settings);
    if (settings_unsaved)
        report_problem(text_of("Не удалось записать настройки в файл " + settings_file +
                               ": новые пути к данным будут записаны при выходе из программы"));
    refresh_tree();
    from_path = settings.from_path;
    refresh_packed_list();
    if (!write_data_path_mirror(settings.to_path))
        append_log_line("Не удалось записать DataPath в хранилище настроек пользователя");
    if (!folders_confirmed) {
        folders_confirmed = true;
        if (!asking_settings) { // the packages that waited for the folders
            take_handover_files();
            start_next_pending();
        }
    }
}

// "Справка" > "О программе...".
void TRecMainForm::N8Click() {
    TAboutForm about(this);
    about.exec();
}

// "Файл" > "Выход" (Alt+X).
void TRecMainForm::mnuExitClick() {
    close();
}

void TRecMainForm::request_quit() {
    quitting = true;
    if (run)
        run->stop();
    if (file_work)
        file_work->cancel();
    // A question or an error box of the run would keep it waiting.
    for (auto* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            dialog->reject();
    if (!progress && !file_work)
        close();
}

// The first show restores the container sizes and posts itself the packages of the command line.
void TRecMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_once)
        return;
    shown_once = true;
    // The container sizes of the layout, once the window has its final size.
    const auto widths = horizontal_splitter->sizes();
    if (saved_packed_width > 0 && widths.size() == 2)
        horizontal_splitter->setSizes({saved_packed_width, widths[0] + widths[1] - saved_packed_width});
    const auto heights = vertical_splitter->sizes();
    if (saved_log_height > 0 && heights.size() == 2)
        vertical_splitter->setSizes({heights[0] + heights[1] - saved_log_height, saved_log_height});
    const auto tree_widths = tree_splitter->sizes();
    if (saved_tree_width > 0 && tree_widths.size() == 2)
        tree_splitter->setSizes({saved_tree_width, tree_widths[0] + tree_widths[1] - saved_tree_width});
    fit_tree_pane();
    QCoreApplication::postEvent(this, new QEvent(WM_OPEN_COMMAND_LINE));
}

void TRecMainForm::closeEvent(QCloseEvent* event) {
    if (progress || file_work) { // no run or file operation is cut short
        event->ignore();
        return;
    }
    if (!pending.empty()) {
        try {
            append_handover_files(handover_file, {pending.begin(), pending.end()});
            pending.clear();
        } catch (const std::runtime_error& error) {
            report_problem(text_of(std::string(error.what()) + ": пакеты из очереди не будут распакованы"));
        }
    }
    // The folders are written when the dialog is accepted; the end writes them only when that failed,
    // so it never puts back older folders nor confirms the defaults of a first start.
    if (settings_unsaved && !save_settings(settings_file, settings))
        report_problem(text_of("Не удалось записать настройки в файл " + settings_file +
                               ": новые пути к данным не сохранены"));
    save_layout();
    remove_own_handle_file(handle_file, getpid());
    closed = true;
    event->accept();
}
