#include "app/about_form.h"

#include "app/controls.h"
#include "app/form_state.h"
#include "library/strworks.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

QString about_text(const char* build_date) {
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
        QString("Дата / время компиляции: ") + build_date,
    };
    return lines.join('\n');
}

TAboutForm::TAboutForm(QWidget* owner) : QDialog(owner) {
    setObjectName("AboutForm");
    setWindowTitle(" О программе...");
    QFont font("Tahoma");
    font.setPixelSize(design_size(13));
    setFont(font);
    setFixedSize(design_size(356), design_size(289));

    auto* title = new QLabel("Talvex - 2", this);
    QFont title_font("Arial");
    title_font.setPixelSize(design_size(33));
    title->setFont(title_font);
    title->move(design_size(20), design_size(15));
    title->adjustSize();

    lblText = new QLabel(about_text(__DATE__), this);
    lblText->setObjectName("lblText");
    lblText->move(design_size(20), design_size(70));
    lblText->adjustSize();

    auto* btnExit = new Button("Закрыть", this);
    btnExit->setObjectName("btnExit");
    btnExit->setGeometry(design_size(277), design_size(250), design_size(71), design_size(31));
    btnExit->set_cancel(true);
    btnExit->set_modal_result(mbmrCancel);

    apply_program_fonts(*this);
    title->adjustSize();
    lblText->adjustSize();
    if (const auto* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
