/*
 * Builds the about dialog from a text of several lines whose last line gives the build date and
 * time, turned into the program's own format when the compiler's form can be read. The
 * one-argument constructor passes this file's own __DATE__ and __TIME__ to about_text. The
 * two-argument constructor places the title, the text and the close button at designed positions.
 * It applies the program's fonts, then fixes the window's size from the measured labels and
 * centres it on the primary screen.
 */
#include "app/about_form.h"

#include "app/controls.h"
#include "app/form_state.h"
#include "library/strworks.h"
#include "library/time_works.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The compiler's date and time in the program's format; as given when it cannot be read.
std::string program_date_time(const char* build_date, const char* build_time) {
    // In the order of the compiler's month abbreviations, so index m is month m + 1.
    static const char* const k_months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // "%3s" reads at most three letters, which leaves room for the terminating zero.
    char month[4] = {};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    // "Nov 20 2008" gives month "Nov", day 20 and year 2008, and "09:32:10" gives 9, 32 and 10; if
    // either string does not give all three values, both are returned joined by a space.
    if (std::sscanf(build_date, "%3s %d %d", month, &day, &year) != 3 ||
        std::sscanf(build_time, "%d:%d:%d", &hour, &minute, &second) != 3)
        return std::string(build_date) + " " + build_time;
    // "Nov" matches at index 10, so month 11 goes to lib::to_seconds.
    for (int m = 0; m < 12; ++m)
        if (std::strcmp(month, k_months[m]) == 0)
            return lib::format_date_time(lib::to_seconds(year, m + 1, day, hour, minute, second));
    // A month abbreviation not in the table is shown as given.
    return std::string(build_date) + " " + build_time;
}

} // namespace

QString about_text(const char* build_date, const char* build_time) {
    const QStringList lines = {
        "Программа для распаковки данных",
        "системы \"Варда-1\" и станции \"Кирна-5\"",
        "",
        QString("© Морвейн, 2008 – %1 г.").arg(QString::fromStdString(lib::word(build_date))),
        "support@morvane.example",
        "",
        "Распаковка, слияние и просмотр данных ГТИ",
        "",
        "",
        QString("Дата / время компиляции: ") +
            QString::fromStdString(program_date_time(build_date, build_time)),
    };
    return lines.join('\n');
}

// __DATE__ and __TIME__ expand when this file is compiled, so they give when this file was built.
TAboutForm::TAboutForm(QWidget* owner) : TAboutForm(owner, about_text(__DATE__, __TIME__)) {}

TAboutForm::TAboutForm(QWidget* owner, const QString& text) : QDialog(owner) {
    setObjectName("AboutForm");
    setWindowTitle(" О программе...");
    QFont font("Tahoma");
    font.setPixelSize(design_size(13));
    setFont(font);

    auto* title = new QLabel("Talvex - 2", this);
    QFont title_font("Arial");
    title_font.setPixelSize(design_size(33));
    title->setFont(title_font);
    title->move(design_size(20), design_size(15));
    title->adjustSize();

    lblText = new QLabel(text, this);
    lblText->setObjectName("lblText");
    lblText->move(design_size(20), design_size(70));
    lblText->adjustSize();

    auto* btnExit = new Button("Закрыть", this);
    btnExit->setObjectName("btnExit");
    btnExit->set_cancel(true);
    btnExit->set_modal_result(mbmrCancel);

    // The program's fonts may change the text sizes, so both labels are sized again before they
    // are measured.
    apply_program_fonts(*this);
    title->adjustSize();
    lblText->adjustSize();
    // At least the designed size, wider and taller where the texts in the fonts at hand need it: the
    // same margin right of the widest text as left of it, the button in the lower right corner.
    const int margin = design_size(20);
    // right() + 1 is the first pixel past a label, so with the text starting at 20 and 300 pixels
    // wide, 320 + 20 gives 340, and the designed 356 still wins.
    const int width = std::max(
        {design_size(356), title->geometry().right() + 1 + margin, lblText->geometry().right() + 1 + margin});
    // Leaves 50 under the text for the button row.
    const int height = std::max(design_size(289), lblText->geometry().bottom() + 1 + design_size(50));
    setFixedSize(width, height);
    // A 71 by 31 button, 8 from the right edge (79 − 71) and 8 from the bottom edge (39 − 31).
    btnExit->setGeometry(width - design_size(79), height - design_size(39), design_size(71), design_size(31));
    // With no primary screen the window keeps the position it has.
    if (const auto* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
