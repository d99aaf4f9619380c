// talvex2: the desktop program. One instance runs per user; a later start hands the package named
// on its command line to the running window and exits.

#include "app/app_events.h"
#include "app/app_exister.h"
#include "app/handover_files.h"
#include "app/main_window.h"
#include "library/command_line.h"
#include "pipeline/state_folder.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

const char* const k_usage =
    "Использование: talvex2 [ПАКЕТ]\n"
    "\n"
    "Распаковщик данных ГТИ: пакеты в папке с пакетами, распакованные площади и скважины, журнал.\n"
    "Если программа уже запущена, пакет передаётся её окну (во время распаковки - в очередь).\n"
    "\n"
    "  ПАКЕТ       распаковать этот пакет (*.zreg, *.rar, *.7z_reg, *.compr_rt)\n"
    "  --help      эта справка\n"
    "  --version   версия программы\n"
    "\n" TALVEX_STATE_FOLDERS_HELP;

// A path of the command line as the registry keeps it: absolute, whatever folder the program was
// started from.
std::string package_argument(const QStringList& arguments) {
    if (arguments.size() < 2 || arguments[1].isEmpty())
        return {};
    return QFileInfo(arguments[1]).absoluteFilePath().toStdString();
}

} // namespace

int main(int argc, char** argv) {
    if (lib::answer_help_or_version(argc, argv, "talvex2 " TALVEX_VERSION, k_usage))
        return 0;
    QApplication application(argc, argv);
    std::setlocale(LC_ALL, "C.UTF-8");
    QGuiApplication::setDesktopFileName("com.morvane.talvex2");
    StateFolders folders;
    std::vector<std::string> moved;
    try {
        folders = state_folders();
        moved = move_earlier_state(folders);
    } catch (const NoHomeFolder& error) {
        std::fprintf(stderr, "talvex2: %s\n", error.what());
        QMessageBox::critical(nullptr, "talvex2", QString::fromUtf8(error.what()));
        return 2;
    }
    for (const auto& line : moved)
        std::fprintf(stderr, "talvex2: %s\n", line.c_str());
    APP_EXISTER exister("Talvex2.exe.exists");
    const auto& state = folders.state;
    const auto package = package_argument(QApplication::arguments());
    if (exister.exists() && read_handle_file(state + ".handle") != 0) {
        if (!package.empty() && !write_handover_file(state + ".files", package))
            qWarning("talvex2: %s cannot be written", (state + ".files").c_str());
        exister.post_files_handover();
        return 0;
    }
    try {
        TRecMainForm window(folders, package);
        for (const auto& line : moved)
            window.append_log_line(line);
        // Another instance whose handle file names no window keeps its channel; this one runs alone.
        if (!exister.exists())
            exister.listen_for_handovers(
                [&window] { QCoreApplication::postEvent(&window, new QEvent(WM_FILES_HANDOVER)); });
        window.show();
        QApplication::exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, "talvex2", QString::fromUtf8(error.what()));
    }
    return 0;
}
