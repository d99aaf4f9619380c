/*
 * Lays out the progress window without a close button and updates it from WM_EXTRACT_PROGRESS
 * events. Each event carries either text for the label or a percentage for the bar. busy, true
 * from construction until set_busy(false), blocks both close events and Esc.
 */
#include "app/progress_form.h"

#include "app/app_events.h"
#include "app/form_state.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>

Tfrm_progress::Tfrm_progress() {
    setObjectName("frm_progress");
    setWindowTitle("  Распаковка данных");
    // CustomizeWindowHint with only the title hint leaves the close and system buttons out of the
    // title bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(design_size(501), design_size(121));
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setGeometry(design_size(15), design_size(20), design_size(466), design_size(51));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setGeometry(design_size(15), design_size(75), design_size(466), design_size(26));
    apply_program_fonts(*this);
}

bool Tfrm_progress::event(QEvent* event) {
    if (event->type() != WM_EXTRACT_PROGRESS)
        return QDialog::event(event);
    // The type check above guarantees this cast matches the event's class. Returning true marks
    // the event as handled.
    const auto& progress = static_cast<const ExtractProgressEvent&>(*event);
    if (progress.is_text)
        Label1->setText(progress.text);
    else
        ProgressBar1->setValue(progress.percent);
    return true;
}

void Tfrm_progress::closeEvent(QCloseEvent* event) {
    if (busy)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// Esc closes a dialog without a close event; during a run it does nothing.
void Tfrm_progress::reject() {
    if (!busy)
        QDialog::reject();
}
