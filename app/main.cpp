// talvex2: the desktop program. One instance runs per state folder; a later start hands the
// packages named on its command line to the running window and exits once the window has them.

#include "app/app_exister.h"
#include "app/handover_files.h"
#include "app/main_window.h"
#include "app/package_arguments.h"
#include "app/quit_signals.h"
#include "components/qt_translations.h"
#include "library/command_line.h"
#include "library/program_start.h"
#include "pipeline/state_folder.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Printed for --help, and after the message about an unknown parameter, followed by the help on
// the state folders.
const char* const k_usage =
    "Использование: talvex2 [ПАКЕТ...]\n"
    "\n"
    "Распаковщик данных ГТИ: пакеты в папке с пакетами, распакованные площади и скважины, журнал.\n"
    "Если программа уже запущена, пакеты передаются её окну (во время распаковки - в очередь).\n"
    "\n"
    "  ПАКЕТ       распаковать этот пакет (*.zreg, *.rar, *.7z_reg, *.compr_rt);\n"
    "              пакет, имя которого начинается с '-', указывается после --\n"
    "  --help      эта справка\n"
    "  --version   версия программы\n"
    "\n"
    "Код выхода 0; 1, когда запущенная программа не подтвердила приём пакетов\n"
    "(они остаются в файле .files папки состояния и будут распакованы позже); 2 - неизвестный параметр.\n"
    "\n" TALVEX_STATE_FOLDERS_HELP;

// The running window did not confirm the packages: they wait in ".files", which the window takes at
// the next hand-over and every program takes at its start.
int hand_over_failed(const std::string& state, const std::vector<std::string>& packages,
                     const std::string& problem) {
    // The problem is printed even when no packages were named; the exit code is then 1 as well.
    std::fprintf(stderr, "talvex2: пакеты не переданы запущенной программе: %s\n", problem.c_str());
    if (packages.empty())
        return 1;
    try {
        append_handover_files(state + ".files", packages);
        std::fprintf(stderr, "talvex2: пути пакетов сохранены в %s.files и будут распакованы позже\n",
                     state.c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "talvex2: %s; пакеты не будут распакованы\n", error.what());
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // Comes first, before anything can be printed.
    lib::open_standard_descriptors();
    // --help and --version are answered before the QApplication is created.
    if (lib::answer_help_or_version(argc, argv, "talvex2 " TALVEX_VERSION, k_usage))
        return 0;
    QApplication application(argc, argv);
    std::vector<std::string> packages;
    try {
        std::vector<std::string> arguments;
        // QApplication::arguments comes after Qt has taken out its own options, so only the
        // program's parameters reach package_arguments.
        for (const auto& argument : QApplication::arguments())
            arguments.push_back(argument.toStdString());
        packages = package_arguments(arguments);
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "talvex2: %s\n%s", error.what(), k_usage);
        // Exit code 2 is the usage text's code for an unknown parameter.
        return 2;
    }
    lib::use_user_locale();
    QGuiApplication::setDesktopFileName("com.morvane.talvex2");
    StateFolders folders;
    std::vector<std::string> moved;
    try {
        folders = state_folders();
        moved = move_earlier_state(folders);
    } catch (const NoHomeFolder& error) {
        std::fprintf(stderr, "talvex2: %s\n", error.what());
        // The error goes both to stderr and to a message box, and the program exits with 2.
        QMessageBox::critical(nullptr, "talvex2", QString::fromUtf8(error.what()));
        return 2;
    }
    // Lines from move_earlier_state are printed now and added to the window's log once the window
    // exists.
    for (const auto& line : moved)
        std::fprintf(stderr, "talvex2: %s\n", line.c_str());
    const auto& state = folders.state;
    APP_EXISTER exister(state);
    if (exister.exists()) {
        // An empty problem means the running window acknowledged the packages.
        const auto problem = exister.hand_over(packages);
        if (exister.exists()) // else the running instance ended meanwhile and this one goes on
            return problem.empty() ? 0 : hand_over_failed(state, packages, problem);
    }
    load_qt_translations(application);
    QApplication::setWindowIcon(QIcon::fromTheme("talvex2", QIcon(":/icons/talvex2.svg")));
    try {
        // The window is built before the hand-over channel opens, so every handed-over path
        // reaches a live window.
        TRecMainForm window(folders, packages);
        for (const auto& line : moved)
            window.append_log_line(line);
        const auto channel_problem =
            exister.listen_for_handovers([&window](const std::string& path) { window.hand_over(path); });
        // When the channel cannot be opened, the window still runs and only logs the problem.
        if (!channel_problem.empty())
            window.append_log_line(channel_problem);
        // A quit signal and a session's commitDataRequest both go through request_quit, which lets
        // a run finish its package before closing.
        QuitSignals quit_signals([&window] { window.request_quit(); });
        QObject::connect(&application, &QGuiApplication::commitDataRequest, &window,
                         [&window] { window.request_quit(); });
        window.show();
        // The value returned by exec is ignored, and main returns 0.
        QApplication::exec();
    } catch (const std::exception& error) {
        // An exception from building or running the window is shown in a box, and the exit code
        // still stays 0.
        QMessageBox::critical(nullptr, "talvex2", QString::fromUtf8(error.what()));
    }
    return 0;
}
