#pragma once

// The settings dialog: the input folder and the data folder, each typed or chosen with a folder
// chooser; "~/" stands for the home folder. OK refuses a folder given by any other relative path,
// which would depend on where the program was started, and, since every run empties the program's
// work folder, folders that are the work folder, hold it or lie inside it (also through links): a
// message box names them and the dialog stays open.

#include "pipeline/configuration.h"

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class TMyButton;

class TOptForm : public QDialog {
    Q_OBJECT

public:
    // work_folder: the work folder of the program's runs, which the chosen folders must keep clear of.
    TOptForm(QWidget* owner, std::string work_folder);

    // The folder chooser behind the two "..." buttons: given the dialog and the chooser's title,
    // the chosen folder, or an empty text when the user cancelled. Tests put their answer here.
    static std::function<QString(QWidget* parent, const QString& title)> choose_folder;

    TMyButton* MyButton1;
    TMyButton* MyButton2;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    TMyButton* MyButton3;
    TMyButton* MyButton4;
    QLabel* Label1;
    QLabel* Label2;

    // Closes the dialog, unless it is accepted with a relative folder or folders that overlap the
    // work folder.
    void done(int result) override;

private:
    void MyButton4Click(QLineEdit* edit, const QLabel* label);

    const std::string work_folder;
};

// Shows the dialog with the current folders. True when the user accepted: the folders are then in
// the settings, each with its trailing '/'. Cancel, Esc or the close box change nothing.
bool run_settings_dialog(QWidget* owner, CONFIGURATION& configuration, const std::string& work_folder);
