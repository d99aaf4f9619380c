#include "cli/unpack_options.h"

#include "pipeline/state_folder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <string_view>

const char* const k_unpack_usage =
    "Использование: talvex2-unpack [--from ПАПКА] [--to ПАПКА] [--registry ФАЙЛ] [--work ПАПКА] [ПАКЕТ]\n"
    "               talvex2-unpack --watch [--settle СЕКУНДЫ] [--from ПАПКА] [--to ПАПКА] ...\n"
    "\n"
    "Распаковывает новые и изменившиеся пакеты данных ГТИ (*.zreg, *.rar, *.7z_reg, *.compr_rt)\n"
    "в папку данных: <папка данных>/<площадь>/<скважина>/.\n"
    "\n"
    "  --from ПАПКА      папка с пакетами (по умолчанию from_path из talvex2.ini)\n"
    "  --to ПАПКА        папка данных (по умолчанию to_path из talvex2.ini, иначе ~/gtidata/)\n"
    "  --registry ФАЙЛ   реестр обработанных пакетов (по умолчанию TemporaryFileData.bin)\n"
    "  --work ПАПКА      рабочая папка, очищается при каждом пакете (по умолчанию temp.dir.tmp)\n"
    "  ПАКЕТ             распаковать только этот пакет\n"
    "  --watch           не завершаться: следить за папкой с пакетами и её подпапками и распаковывать\n"
    "                    пакеты по мере поступления; каждый отчёт выводится с датой и временем;\n"
    "                    SIGTERM или Ctrl+C завершают работу после текущего пакета\n"
    "  --settle СЕКУНДЫ  с --watch: пакет берётся, когда после записи его размер и время изменения\n"
    "                    не менялись столько секунд (по умолчанию 10, можно дробное число)\n"
    "  --help            эта справка\n"
    "  --version         версия программы\n"
    "\n"
    TALVEX_STATE_FOLDERS_HELP
    "Отчёт выводится в стандартный вывод, ход работы и ошибки - в стандартный поток ошибок.\n"
    "Код возврата: 0 - всё распаковано, 1 - пакет не удалось распаковать, 2 - неверные аргументы,\n"
    "3 - рабочую папку занимает другая распаковка (с --watch: за ней уже следит другая программа).\n";

UnpackOptions parse_unpack_options(const std::vector<std::string>& arguments) {
    UnpackOptions options;
    std::optional<std::string> settle;
    const std::pair<std::string_view, std::optional<std::string>*> valued[] = {
        {"--from", &options.from},
        {"--to", &options.to},
        {"--registry", &options.registry},
        {"--work", &options.work},
        {"--settle", &settle}};
    bool options_ended = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        if (options_ended || argument == "-" || !argument.starts_with("-")) {
            if (!options.package.empty())
                throw std::invalid_argument("можно указать только один пакет");
            options.package = argument;
        } else if (argument == "--") {
            options_ended = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--watch") {
            options.watch = true;
        } else {
            const auto equals = argument.find('=');
            const auto name = argument.substr(0, equals);
            const auto option = std::find_if(std::begin(valued), std::end(valued),
                                             [&](const auto& entry) { return entry.first == name; });
            if (option == std::end(valued))
                throw std::invalid_argument("неизвестный параметр " + name);
            if (equals == std::string::npos && i + 1 == arguments.size())
                throw std::invalid_argument("после " + name + " нужно значение");
            *option->second = equals == std::string::npos ? arguments[++i] : argument.substr(equals + 1);
            if ((*option->second)->empty())
                throw std::invalid_argument("пустое значение " + name);
        }
    }
    if (options.watch && !options.package.empty())
        throw std::invalid_argument("с --watch пакет не указывается: берутся все пакеты папки");
    if (settle) {
        if (!options.watch)
            throw std::invalid_argument("--settle действует только вместе с --watch");
        char* end = nullptr;
        options.settle_seconds = std::strtod(settle->c_str(), &end);
        if (*end != '\0' || !std::isfinite(options.settle_seconds) || options.settle_seconds < 0)
            throw std::invalid_argument("--settle: нужно число секунд не меньше 0, а не " + *settle);
    }
    return options;
}
