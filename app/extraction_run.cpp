/*
 * Runs one extraction job on a thread started by the constructor; the destructor joins it. The
 * thread takes the work folder's run lock and runs the job against the registry. It collects the
 * report and failure lines, then queues `ended` onto the application's thread. Progress and status
 * reach the progress window as posted events. An error opens a message box on the user-interface
 * thread and blocks the job until the box is closed.
 */
#include "app/extraction_run.h"

#include "app/app_events.h"
#include "library/time_works.h"
#include "pipeline/extract_thread.h"
#include "pipeline/files_data_storage.h"
#include "pipeline/registry_run.h"
#include "pipeline/run_lock.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <future>

ExtractionRun::ExtractionRun(RunSetup setup, QWidget* progress_window, std::function<void()> ended)
    : setup(std::move(setup)), progress_window(progress_window), ended(std::move(ended)) {
    // The thread starts in the constructor body, so every member is set before body() reads it.
    thread = std::thread([this] { body(); });
}

ExtractionRun::~ExtractionRun() {
    // Destroying the run waits for body() to return, because the thread uses this object.
    thread.join();
}

void ExtractionRun::body() {
    try {
        // The lock is held until the registry run and its save are over.
        const auto lock = take_run_lock();
        const auto save_failure =
            run_with_registry(lock, setup.registry_file, [&](FilesDataStorage& registry) {
                TExtractThread job(setup.work_folder, *this, &registry, setup.package, setup.configuration);
                job.stop_when(&stopping);
                job.Execute();
            });
        if (!save_failure.empty())
            lines.push_back(
                lib::timestamped("Не удалось записать реестр обработанных пакетов: " + save_failure));
    } catch (const std::exception& error) { // the run lock is held by another program, or cannot be made
        lines.push_back(lib::timestamped(std::string("Распаковка не выполнена: ") + error.what()));
    }
    // Queued to the application's thread, after the last line has been added.
    QMetaObject::invokeMethod(qApp, ended, Qt::QueuedConnection);
}

// Says what the run waits for while another program's run holds the work folder.
RunLock ExtractionRun::take_run_lock() {
    try {
        // A try with zero wait lets the status say what is awaited before the blocking wait
        // starts.
        return RunLock(setup.work_folder, std::chrono::milliseconds(0));
    } catch (const RunLockBusy&) {
        status("Ожидание окончания распаковки другой программой (рабочая папка " + setup.work_folder + ")");
        return RunLock(setup.work_folder);
    }
}

void ExtractionRun::status(const std::string& text) {
    // postEvent takes ownership of the heap event.
    QCoreApplication::postEvent(progress_window, new ExtractProgressEvent(QString::fromStdString(text)));
}

void ExtractionRun::position(int percent) {
    QCoreApplication::postEvent(progress_window, new ExtractProgressEvent(percent));
}

// The message box belongs to the user-interface thread; the job waits here until it is dismissed.
void ExtractionRun::error(const std::string& caption, const std::string& text, const std::string& reason) {
    std::promise<void> dismissed;
    // The lambda captures caption, text and dismissed by reference; they stay alive because this
    // thread waits below until the box is closed.
    QMetaObject::invokeMethod(
        qApp,
        [&, parent = progress_window] {
            auto* box = new QMessageBox(QMessageBox::Critical, QString::fromStdString(caption),
                                        QString::fromStdString(text), QMessageBox::Ok, parent);
            box->setInformativeText(QString::fromStdString(reason));
            box->setAttribute(Qt::WA_DeleteOnClose);
            // finished fires however the box is closed, so the wait always ends.
            QObject::connect(box, &QDialog::finished, [&dismissed] { dismissed.set_value(); });
            box->open();
        },
        Qt::QueuedConnection);
    dismissed.get_future().wait();
}

void ExtractionRun::finished(const std::vector<std::string>& report) {
    lines.insert(lines.end(), report.begin(), report.end());
}
