/*
 * Builds the settings dialog at a fixed, scaled layout and checks the typed folders when it
 * closes. The two "..." buttons both go through MyButton4Click to the replaceable choose_folder,
 * which fills the edit that belongs to each label. done intercepts acceptance: it fills a scratch
 * CONFIGURATION from the texts with accept_settings, reports a relative path first and only then
 * an overlap with the work folder, and keeps the dialog open on either. run_settings_dialog fills
 * the edits from the caller's settings and writes them back only after acceptance, so a refused or
 * cancelled dialog leaves them untouched.
 */
#include "app/opt_form.h"

#include "app/configuration.h"
#include "app/controls.h"
#include "app/form_state.h"
#include "pipeline/work_folder.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>

#include <utility>

// The default chooser lists directories only and starts at no preset folder; Qt returns an empty
// QString when it is cancelled.
std::function<QString(QWidget*, const QString&)> TOptForm::choose_folder = [](QWidget* parent,
                                                                              const QString& title) {
    return QFileDialog::getExistingDirectory(parent, title, QString(), QFileDialog::ShowDirsOnly);
};

TOptForm::TOptForm(QWidget* owner, std::string work_folder)
    : QDialog(owner), work_folder(std::move(work_folder)) {
    setObjectName("OptForm");
    setWindowTitle("  Настройки программы");
    setFixedSize(design_size(563), design_size(232));
    // Passes each of the four coordinates through design_size, as the fixed size above does.
    const auto place = [](QWidget* widget, int left, int top, int width, int height) {
        widget->setGeometry(design_size(left), design_size(top), design_size(width), design_size(height));
    };

    MyButton1 = new Button("OK", this);
    MyButton1->setObjectName("MyButton1");
    MyButton1->set_default(true);
    MyButton1->set_modal_result(mbmrOk);
    place(MyButton1, 395, 180, 71, 31);
    MyButton2 = new Button("Отмена", this);
    MyButton2->setObjectName("MyButton2");
    MyButton2->set_cancel(true);
    MyButton2->set_modal_result(mbmrCancel);
    place(MyButton2, 470, 180, 76, 31);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    place(Edit1, 15, 40, 491, 24);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName("Edit2");
    place(Edit2, 15, 115, 491, 24);
    MyButton3 = new Button("...", this);
    MyButton3->setObjectName("MyButton3");
    place(MyButton3, 510, 38, 31, 26);
    MyButton4 = new Button("...", this);
    MyButton4->setObjectName("MyButton4");
    place(MyButton4, 510, 113, 31, 26);
    Label1 = new QLabel("Путь к запакованным данным", this);
    Label1->setObjectName("Label1");
    Label1->move(design_size(15), design_size(20));
    Label2 = new QLabel("Путь для помещения данных", this);
    Label2->setObjectName("Label2");
    Label2->move(design_size(15), design_size(95));
    setTabOrder(MyButton1, MyButton2);
    setTabOrder(MyButton2, Edit1);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, MyButton3);
    setTabOrder(MyButton3, MyButton4);

    connect(MyButton3, &TMyButton::clicked, this, [this] { MyButton4Click(Edit1, Label1); });
    connect(MyButton4, &TMyButton::clicked, this, [this] { MyButton4Click(Edit2, Label2); });

    apply_program_fonts(*this);
    // The labels are sized only after apply_program_fonts, so they fit the fonts actually applied.
    Label1->adjustSize();
    Label2->adjustSize();
    // Centres the dialog on the primary screen's available area; with no screen it keeps its
    // default position.
    if (const auto* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TOptForm::MyButton4Click(QLineEdit* edit, const QLabel* label) {
    // The label's text doubles as the chooser's title. A cancelled chooser leaves the edit's text
    // as it was.
    const auto folder = choose_folder(this, label->text());
    if (!folder.isEmpty())
        edit->setText(folder);
}

void TOptForm::done(int result) {
    // Only acceptance is checked; Cancel, Esc and the close box go straight to QDialog::done.
    if (result == QDialog::Accepted) {
        const auto typed_from_path = Edit1->text().toStdString();
        const auto typed_to_path = Edit2->text().toStdString();
        // This is a scratch copy, so a refused folder never reaches the caller's settings. The
        // overlap check sees the paths as accept_settings left them, while the relative-path check
        // sees the raw texts.
        CONFIGURATION chosen;
        accept_settings(chosen, typed_from_path, typed_to_path);
        auto problem = relative_folder_problem(typed_from_path, typed_to_path);
        // The overlap is checked only when neither path is refused as relative, so at most one
        // message is shown.
        if (!problem)
            problem = work_folder_overlap(work_folder, chosen.from_path, chosen.to_path);
        if (problem) {
            QMessageBox::critical(this, "  ОШИБКА", QString::fromStdString(*problem));
            // Returning without calling QDialog::done keeps the dialog open for the user to
            // correct the folders.
            return;
        }
    }
    QDialog::done(result);
}

bool run_settings_dialog(QWidget* owner, CONFIGURATION& configuration, const std::string& work_folder) {
    TOptForm form(owner, work_folder);
    form.Edit1->setText(QString::fromStdString(configuration.from_path));
    form.Edit2->setText(QString::fromStdString(configuration.to_path));
    if (form.exec() != QDialog::Accepted)
        return false;
    // Reads the edits again instead of reusing done's scratch copy; both pass through the same
    // accept_settings.
    accept_settings(configuration, form.Edit1->text().toStdString(), form.Edit2->text().toStdString());
    return true;
}
