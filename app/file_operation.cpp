#include "app/file_operation.h"

#include "app/form_state.h"

#include <QPointer>
#include <QProgressDialog>

namespace {

constexpr int k_show_after_ms = 400;

} // namespace

FileOperation::FileOperation(QWidget* owner, const QString& title, std::function<void(FileWork&)> body,
                             std::function<void()> ended) {
    // Without a parent: the owner is disabled meanwhile, and a disabled parent disables its dialogs.
    progress = new QProgressDialog(QString(), "Отмена", 0, 100);
    progress->setObjectName("FileOperationProgress");
    progress->setWindowTitle(title);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(k_show_after_ms);
    progress->setMinimumWidth(design_size(501));
    apply_program_fonts(*progress);
    progress->adjustSize();
    progress->move(owner->geometry().center() - progress->rect().center());
    progress->setValue(0);
    // The cancel button and the close box cancel; Esc rejects the dialog without saying so.
    connect(progress, &QProgressDialog::canceled, this, [this] { state.cancelled = true; });
    connect(progress, &QDialog::rejected, this, [this] { state.cancelled = true; });

    // Only changes travel to the dialog, so a copy of many small files does not flood the queue.
    state.progress = [this, last_item = std::string(), last_percent = -1](const std::string& item,
                                                                          int percent) mutable {
        if (item == last_item && percent == last_percent)
            return;
        last_item = item;
        last_percent = percent;
        QMetaObject::invokeMethod(
            progress,
            [dialog = QPointer<QProgressDialog>(progress), text = QString::fromStdString(item), percent] {
                if (dialog && !dialog->wasCanceled()) {
                    dialog->setLabelText(text);
                    dialog->setValue(percent);
                }
            },
            Qt::QueuedConnection);
    };
    thread = std::thread([this, body = std::move(body), ended = std::move(ended)] {
        try {
            body(state);
        } catch (const std::exception& error) { // whatever failed is named, and the program goes on
            state.problems.push_back(error.what());
        }
        QMetaObject::invokeMethod(this, ended, Qt::QueuedConnection);
    });
}

FileOperation::~FileOperation() {
    thread.join();
    delete progress;
}
