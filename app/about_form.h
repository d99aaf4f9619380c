#pragma once

// The about box: the program's name, what it does, who made it and when it was built.

#include <QDialog>

class QLabel;

class TAboutForm : public QDialog {
    Q_OBJECT

public:
    // The box of this build.
    explicit TAboutForm(QWidget* owner);
    // The box with the text given: as wide and as tall as its texts need, at least the designed size.
    TAboutForm(QWidget* owner, const QString& text);

    QLabel* lblText;
};

// The text of the about box for a build date and time in the compiler's form ("Nov 20 2008",
// "09:32:10"), which it shows in the program's own format ("20 ноября 2008г. 9:32").
QString about_text(const char* build_date, const char* build_time);
