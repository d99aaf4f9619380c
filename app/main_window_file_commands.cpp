// The main window's file commands: deleting packages and unpacked data, copying an area or well,
// copying dropped files into the input folder and opening a file of a well.

#include "app/main_window.h"

#include "app/configuration.h"
#include "app/file_operation.h"
#include "app/main_window_common.h"
#include "library/paths.h"

#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QProgressDialog>
#include <QUrl>

// Tool button " Удалить файл ": deletes the selected packages of the input folder.
void TRecMainForm::tbtnDeleteClick() {
    std::vector<std::string> packages;
    for (int row = 0; row < ListView1->count(); ++row)
        if (ListView1->item(row)->isSelected())
            packages.push_back(from_path + ListView1->item(row)->text().toStdString());
    delete_routine(packages, [] {});
}

// Tool button " Удалить данные ": deletes the selected area or well.
void TRecMainForm::tbtbDeleteExtractedClick() {
    const auto* node = selected_node();
    if (!node || node->path.empty())
        return;
    delete_routine({lib::exclude_trailing_backslash(node->path)}, [this] { refresh_tree(); });
}

// Tool button " Копировать в... ": copies the selected area or well into a chosen folder.
void TRecMainForm::tbtnCopyToClick() {
    const auto* node = selected_node();
    if (!node)
        return;
    const auto chosen = choose_folder(nullptr, "Путь для копирования");
    if (chosen.isEmpty())
        return;
    copy_routine({lib::exclude_trailing_backslash(node->path)},
                 lib::with_trailing_slash(chosen.toStdString()), [] {});
}

// Button "Просмотр файла": opens the selected file of the well.
void TRecMainForm::btnShowFileClick() {
    const auto* node = selected_node();
    const int row = Grid->currentRow();
    if (!node || row < 0 || !Grid->item(row, 1))
        return;
    const auto name = Grid->item(row, 1)->text().trimmed().toStdString();
    const auto opener = opener_for(name);
    if (opener != FileOpener::nothing)
        open_file(node->path + name, opener);
}

// A double click on the grid opens the file as "Просмотр файла" does.
void TRecMainForm::GridDblClick() {
    if (btnShowFile->isEnabled())
        btnShowFileClick();
}

// Moves the items to the trash once the user agrees; what the trash does not take is deleted for
// good after a second question. The packed-file list is refreshed, then `then` runs.
void TRecMainForm::delete_routine(const std::vector<std::string>& listed, std::function<void()> then) {
    const auto paths = existing_items(listed);
    if (paths.empty() || !ask("Удаление файлов", text_of(delete_question(paths)), false))
        return;
    auto refused = std::make_shared<std::vector<std::string>>(); // what the trash did not take
    run_file_work(
        " Удаление файлов...",
        [paths, refused, trash = move_to_trash](FileWork& work) {
            *refused = move_each_to_trash(paths, work, trash);
        },
        [this, refused, then = std::move(then)](const FileWork&) mutable {
            if (!refused->empty())
                return delete_for_good_routine(std::move(*refused), std::move(then));
            refresh_packed_list();
            then();
        });
}

void TRecMainForm::delete_for_good_routine(std::vector<std::string> paths, std::function<void()> then) {
    if (!ask("Удаление без корзины", text_of(delete_for_good_question(paths)), false)) {
        refresh_packed_list();
        then();
        return;
    }
    run_file_work(
        " Удаление файлов...", [paths = std::move(paths)](FileWork& work) { delete_for_good(paths, work); },
        [this, then = std::move(then)](const FileWork& work) {
            refresh_packed_list();
            then();
            if (!work.problems.empty())
                report_problem(text_of(problems_text("Не удалось удалить:", work.problems)));
        });
}

// Copies the sources into the destination folder, asking first when it already holds any of their
// names, and brings the window to the front when done; then `then` runs.
void TRecMainForm::copy_routine(const std::vector<std::string>& sources, const std::string& destination,
                                std::function<void()> then) {
    const auto existing = names_already_there(sources, destination);
    if (!existing.empty() &&
        !ask("Копирование файлов", text_of(merge_question(existing, destination)), false)) {
        then();
        return;
    }
    run_file_work(
        " Копирование файлов...",
        [sources, destination](FileWork& work) { copy_into(sources, destination, work); },
        [this, then = std::move(then)](const FileWork& work) {
            raise();
            activateWindow();
            then();
            if (!work.problems.empty())
                report_problem(text_of(problems_text("Не удалось скопировать:", work.problems)));
        });
}

// Runs the body under its progress dialog with the window disabled; `then` gets the finished work.
void TRecMainForm::run_file_work(const QString& title, std::function<void(FileWork&)> body,
                                 std::function<void(const FileWork&)> then) {
    setEnabled(false);
    after_file_work = std::move(then);
    file_work = std::make_unique<FileOperation>(this, title, std::move(body), [this] { file_work_ended(); });
}

void TRecMainForm::file_work_ended() {
    const auto finished = std::move(file_work); // its thread has ended
    const auto then = std::move(after_file_work);
    finished->dialog()->hide();
    setEnabled(progress == nullptr);
    if (quitting) {
        close();
        return;
    }
    then(finished->work());
    start_next_pending(); // packages handed over meanwhile
}

// Files dragged from a file manager: only local files are taken.
void TRecMainForm::dragEnterEvent(QDragEnterEvent* event) {
    for (const auto& url : event->mimeData()->urls())
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
}

void TRecMainForm::dropEvent(QDropEvent* event) {
    std::vector<std::string> names;
    for (const auto& url : event->mimeData()->urls())
        if (url.isLocalFile())
            names.push_back(url.toLocalFile().toStdString());
    event->acceptProposedAction();
    // Asked once the drop has ended, so the program the files came from is not kept waiting.
    QMetaObject::invokeMethod(
        this, [this, names] { drop_files(names); }, Qt::QueuedConnection);
}

void TRecMainForm::drop_files(const std::vector<std::string>& names) {
    if (names.empty())
        return;
    if (!folder_is_usable(from_path)) {
        report_problem(text_of("Файлы не скопированы: " + run_refusal(settings, true)));
        return;
    }
    if (!ask("Копирование упакованных данных", text_of(drop_question(names, from_path)), true))
        return;
    copy_routine(names, from_path, [this] { refresh_packed_list(); });
}
