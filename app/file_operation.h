#pragma once

// A file operation of the main window on a thread of its own, under a progress dialog with the
// operation's title, the item being handled, the percentage done and a cancel button. The
// user-interface thread stays free to repaint; the end is delivered to it.

#include "app/file_work.h"

#include <QObject>

#include <functional>
#include <thread>

class QProgressDialog;
class QWidget;

class FileOperation : public QObject {
public:
    // Starts body on its own thread; ended runs on the user-interface thread once body has returned.
    // The dialog is centred on the owner and shown when the work takes longer than a moment.
    FileOperation(QWidget* owner, const QString& title, std::function<void(FileWork&)> body,
                  std::function<void()> ended);
    ~FileOperation() override;

    // Stops the work soon, as the dialog's cancel button does.
    void cancel() { state.cancelled = true; }

    // Read once ended has been called.
    const FileWork& work() const { return state; }
    QProgressDialog* dialog() const { return progress; }

private:
    FileWork state;
    QProgressDialog* progress;
    std::thread thread;
};
