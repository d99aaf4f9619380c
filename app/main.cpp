// talvex2: the desktop program. One instance runs per user; a later start hands the package named
// on its command line to the running window and exits.

#include "app/app_events.h"
#include "app/app_exister.h"
#include "app/handover_files.h"
#include "app/main_window.h"
#include "pipeline/state_folder.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

const char* const k_usage =
    "Использование: talvex2 [ПАКЕТ]\n"
    "\n"
    "Распаковщик данных ГТИ: пакеты в папке с пакетами, распакованные площади и скважины, журнал.\n"
    "Если программа уже запущена, пакет передаётся её окну (во время распаковки - в очередь).\n"
    "\n"
    "  ПАКЕТ       распаковать этот пакет (*.zreg, *.rar, *.7z_reg, *.compr_rt)\n"
    "  --help      эта справка\n"
    "  --version   версия программы\n";

// A path of the command line as the registry keeps it: absolute, whatever folder the program was
// started from.
std::string package_argument(const QStringList& arguments) {
    if (arguments.size() < 2 || arguments[1].isEmpty())
        return {};
    return QFileInfo(arguments[1]).absoluteFilePath().toStdString();
}

} // namespace

int main(int argc, char** argv) {
    // Answered before Qt starts, so they work without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(k_usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("talvex2 " TALVEX_VERSION);
            return 0;
        }
    }
    QApplication application(argc, argv);
    std::setlocale(LC_ALL, "C.UTF-8");
    APP_EXISTER exister("Talvex2.exe.exists");
    const auto state = state_folder();
    const auto package = package_argument(QApplication::arguments());
    if (exister.exists() && read_handle_file(state + ".handle") != 0) {
        if (!package.empty() && !write_handover_file(state + ".files", package))
            qWarning("talvex2: %s cannot be written", (state + ".files").c_str());
        exister.post_files_handover();
        return 0;
    }
    try {
        TRecMainForm window(state, package);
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
