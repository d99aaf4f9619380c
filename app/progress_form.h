#pragma once

// The progress window of an extraction run: the package being processed over a bar of the
// percentage done. The job's thread feeds it through WM_EXTRACT_PROGRESS events; the user cannot
// close it while the run goes on.

#include <QDialog>

class QLabel;
class QProgressBar;

class Tfrm_progress : public QDialog {
    Q_OBJECT

public:
    Tfrm_progress();

    // Set while the run goes on: the window then refuses to close.
    void set_busy(bool value) { busy = value; }

    QLabel* Label1;
    QProgressBar* ProgressBar1;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool busy = true;
};
