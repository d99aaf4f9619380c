#pragma once

// The program's three private events. The numbers are those the windows have always used for
// them; they lie above QEvent::User.

#include <QEvent>
#include <QString>

// The job's progress, posted by the job's thread to the progress window: a position (percent done)
// or a status text (the package being processed). The text travels inside the event, which the
// receiving window owns.
constexpr auto WM_EXTRACT_PROGRESS = static_cast<QEvent::Type>(2024);

// Posted by the main window to itself once shown: unpack the package named on the command line.
constexpr auto WM_OPEN_COMMAND_LINE = static_cast<QEvent::Type>(2025);

// A second start has left a package path in ".files" (or nothing) and woken the running window.
constexpr auto WM_FILES_HANDOVER = static_cast<QEvent::Type>(2026);

class ExtractProgressEvent : public QEvent {
public:
    explicit ExtractProgressEvent(int percent) : QEvent(WM_EXTRACT_PROGRESS), percent(percent) {}
    explicit ExtractProgressEvent(QString text)
        : QEvent(WM_EXTRACT_PROGRESS), is_text(true), text(std::move(text)) {}

    const bool is_text = false;
    const int percent = 0;
    const QString text;
};
