// The main window's extraction runs: starting one, its end, and the queue of packages from the
// command line and from the hand-over of later starts.

#include "app/main_window.h"

#include "app/app_events.h"
#include "app/configuration.h"
#include "app/extraction_run.h"
#include "app/handover_files.h"
#include "app/main_window_common.h"
#include "app/progress_form.h"

#include <QApplication>
#include <QFileInfo>
#include <QPlainTextEdit>

#include <cstdio>

void TRecMainForm::start_run(const std::string& package) {
    if (progress || file_work)
        return;
    if (!folders_confirmed) {
        keep_until_confirmed(package);
        return;
    }
    if (const auto refusal = run_refusal(settings, package.empty()); !refusal.empty()) {
        append_log_line("Распаковка " + (package.empty() ? std::string() : "пакета " + package + " ") +
                        "не выполнена: " + refusal);
        return;
    }
    progress = new Tfrm_progress;
    progress->move(geometry().center() - progress->rect().center());
    progress->show();
    progress->repaint();
    setEnabled(false);
    RunSetup setup{work_folder, registry_file, package, settings};
    run = std::make_unique<ExtractionRun>(std::move(setup), progress, [this] { run_ended(); });
}

// Before the folders are confirmed, nothing goes into the default data folder unasked.
void TRecMainForm::keep_until_confirmed(const std::string& package) {
    const std::string reason = "папки для данных ещё не подтверждены (Настройка → Нстройки программы...)";
    if (package.empty()) {
        append_log_line("Распаковка не выполнена: " + reason);
        return;
    }
    try {
        append_handover_files(handover_file, {package});
        append_log_line("Пакет " + package + " не распакован: " + reason + "; он ждёт в " + handover_file +
                        " и будет распакован, когда папки будут заданы");
    } catch (const std::runtime_error& error) {
        append_log_line(std::string(error.what()) + ": пакет " + package + " не будет распакован");
    }
}

void TRecMainForm::run_ended() {
    const auto report = run->report();
    run.reset(); // the job's thread has ended
    for (const auto& line : report)
        Memo1->appendPlainText(text_of(line));
    QCoreApplication::sendPostedEvents(progress, WM_EXTRACT_PROGRESS);
    progress->set_busy(false);
    progress->close();
    delete progress;
    progress = nullptr;
    setEnabled(!file_work);
    if (quitting) {
        close();
        return;
    }
    refresh_tree();
    refresh_packed_list();
    if (start_next_pending())
        return;
    repaint();
    signal_end_of_runs();
}

// The packages of the command line, posted by the first show, and the hand-over of a later start.
bool TRecMainForm::event(QEvent* event) {
    if (event->type() == WM_OPEN_COMMAND_LINE) {
        if (settings_need_asking(settings)) { // packages handed over meanwhile wait for the answer
            asking_settings = true;
            N4Click();
            asking_settings = false;
        }
        for (const auto& package : command_line_packages)
            if (QFileInfo(text_of(package)).isFile())
                queue_or_start(package);
        take_handover_files(); // packages a later start could not hand over to the last window
        start_next_pending();
        return true;
    }
    if (event->type() == WM_FILES_HANDOVER) {
        hand_over("");
        return true;
    }
    return QMainWindow::event(event);
}

void TRecMainForm::hand_over(const std::string& package) {
    QApplication::setActiveWindow(this);
    raise();
    activateWindow();
    if (!package.empty())
        queue_or_start(package);
    take_handover_files();
}

void TRecMainForm::take_handover_files() {
    try {
        for (const auto& package : ::take_handover_files(handover_file))
            queue_or_start(package);
    } catch (const std::runtime_error& error) {
        append_log_line(error.what());
    }
}

void TRecMainForm::queue_or_start(const std::string& package) {
    if (closed) { // the queue is saved already: the package waits for the next start
        try {
            append_handover_files(handover_file, {package});
        } catch (const std::runtime_error& error) {
            std::fprintf(stderr, "talvex2: %s: пакет %s не будет распакован\n", error.what(),
                         package.c_str());
        }
        return;
    }
    if (progress || file_work || quitting || asking_settings)
        pending.push_back(package);
    else
        start_run(package);
}

bool TRecMainForm::start_next_pending() {
    while (!quitting && !progress && !file_work && !pending.empty()) {
        const auto next = pending.front();
        pending.pop_front();
        start_run(next); // a run refused by the settings says so in the log and the next is tried
    }
    return progress != nullptr;
}
