/*
 * Parses the unpacking tool's command line into UnpackOptions and rejects combinations that make
 * no sense. parse_command_line yields keyed options: keys below watch fill optional strings, the
 * others set switches, and the single operand becomes the package. Watch-only numbers are checked
 * for --watch first and then parsed by seconds_within_bounds, and the status and wells checks run
 * last, so they see every option given.
 */
#include "cli/unpack_options.h"

#include "library/command_line.h"
#include "pipeline/state_folder.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <utility>

// The bounds and exit codes named in this text should stay in step with the checks below and with
// the status command.
const char* const k_unpack_usage =
    "Использование: talvex2-unpack [--from ПАПКА] [--to ПАПКА] [--registry ФАЙЛ] [--work ПАПКА] [ПАКЕТ]\n"
    "               talvex2-unpack --watch [--settle СЕКУНДЫ] [--poll СЕКУНДЫ] [--retry СЕКУНДЫ]\n"
    "                              [--from ПАПКА] [--to ПАПКА] ...\n"
    "               talvex2-unpack --status [--json] [--work ПАПКА]\n"
    "               talvex2-unpack --wells [--json] [--quiet МИНУТЫ] [--to ПАПКА] [--work ПАПКА]\n"
    "\n"
    "Распаковывает новые и изменившиеся пакеты данных ГТИ (*.zreg, *.rar, *.7z_reg, *.compr_rt)\n"
    "в папку данных: <папка данных>/<площадь>/<скважина>/.\n"
    "\n"
    "  --from ПАПКА      папка с пакетами (по умолчанию from_path из talvex2.ini)\n"
    "  --to ПАПКА        папка данных (по умолчанию to_path из talvex2.ini, иначе ~/gtidata/)\n"
    "  --registry ФАЙЛ   реестр обработанных пакетов (по умолчанию TemporaryFileData.bin)\n"
    "  --work ПАПКА      рабочая папка, очищается при каждом пакете (по умолчанию temp.dir.tmp);\n"
    "                    рядом с ней файл состояния слежения <рабочая папка>.status\n"
    "  ПАКЕТ             распаковать только этот пакет\n"
    "  --watch           не завершаться: следить за папкой с пакетами и её подпапками и распаковывать\n"
    "                    пакеты по мере поступления; каждый отчёт выводится с датой и временем;\n"
    "                    SIGTERM или Ctrl+C завершают работу после текущего пакета\n"
    "  --settle СЕКУНДЫ  с --watch: пакет берётся, когда после записи его размер и время изменения\n"
    "                    не менялись столько секунд (по умолчанию 10, можно дробное число, до 86400)\n"
    "  --poll СЕКУНДЫ    с --watch: как часто просматривать папки на сетевых и других файловых\n"
    "                    системах, которые не сообщают об изменениях с других компьютеров (CIFS/SMB,\n"
    "                    NFS, FUSE); по умолчанию poll_interval_s из talvex2.ini, иначе 30;\n"
    "                    от 1 до 86400\n"
    "  --retry СЕКУНДЫ   с --watch: через сколько секунд повторить пакет, который не удалось\n"
    "                    распаковать; каждая следующая попытка вдвое позже, но не реже раза в час\n"
    "                    (по умолчанию 60); повреждённый пакет повторяется, только когда изменится\n"
    "  --status          показать состояние слежения: последнюю распаковку, пакеты с ошибками,\n"
    "                    повреждённые файлы скважин, опрашиваемые папки, папки, которые\n"
    "                    не удаётся просмотреть; код возврата 0 - всё в порядке, 2 - файла\n"
    "                    состояния нет, 3 - слежение не идёт; иначе сумма: 1 - есть пакеты\n"
    "                    с ошибками, 4 - есть повреждённые файлы скважин, 8 - есть папки,\n"
    "                    которые не удаётся просмотреть (сетевая папка не отвечает или пропала)\n"
    "  --wells           все скважины папки данных со временем последней записи и её давностью;\n"
    "                    сначала молчащие (без записей дольше quiet_minutes из talvex2.ini, 120 мин)\n"
    "  --json            с --status или --wells: то же в формате JSON, для мониторинга\n"
    "  --quiet МИНУТЫ    с --wells: скважина молчит, если нет записей дольше стольких минут\n"
    "  --help            эта справка\n"
    "  --version         версия программы\n"
    "\n"
    "Пределы одного пакета задаются в разделе [options] talvex2.ini: unpack_ratio (200, во сколько раз\n"
    "распакованные данные могут быть больше пакета), unpack_min_mb (256) и unpack_max_mb (16384, МиБ),\n"
    "free_space_margin_mb (512 МиБ, столько остаётся свободным на диске рабочей папки),\n"
    "archiver_timeout_s (1800 с на работу архиватора). 0 - без предела.\n"
    "\n" TALVEX_STATE_FOLDERS_HELP
    "Отчёт выводится в стандартный вывод, ход работы и ошибки - в стандартный поток ошибок.\n"
    "Код возврата: 0 - всё распаковано, 1 - пакет не удалось распаковать, 2 - неверные аргументы,\n"
    "3 - рабочую папку занимает другая распаковка (с --watch: за ней уже следит другая программа),\n"
    "4 - всё распаковано, но файл скважины, в который добавлены записи, был повреждён: в нём то,\n"
    "что удалось прочитать, и новые записи, а исходный файл сохранён рядом как\n"
    "<имя>.damaged-<ГГГГММДД-ЧЧММСС> (его называет отчёт), 5 - и то, и другое: 1 и 4 вместе.\n";

namespace {

// --status reads the watcher's status file: it takes the work folder beside which it lies, and
// nothing that only a run uses.
void check_status_options(const UnpackOptions& options) {
    // Any run-only option given with --status is refused; --settle, --poll and --retry are already
    // refused without --watch, which is refused here.
    if (options.status && (options.watch || options.wells || options.from || options.to || options.registry ||
                           !options.package.empty()))
        throw std::invalid_argument("с --status указывается только --work и --json");
}

void check_wells_options(UnpackOptions& options, const std::optional<std::string>& quiet) {
    // Runs after check_status_options; --json with neither --status nor --wells is refused here.
    if (options.wells && (options.watch || !options.package.empty()))
        throw std::invalid_argument("--wells не сочетается с --watch и с пакетом");
    if (quiet && !options.wells)
        throw std::invalid_argument("--quiet действует только вместе с --wells");
    if (options.json && !options.wells && !options.status)
        throw std::invalid_argument("--json действует только вместе с --status или --wells");
    if (quiet) {
        char* end = nullptr;
        const auto minutes = std::strtoul(quiet->c_str(), &end, 10);
        // The leading '-' test is needed because strtoul accepts a minus sign and wraps it to a
        // large value; checking end rejects trailing text such as "5m". The upper bound keeps
        // minutes times 60 within 32 bits: 71582788 is the largest accepted. quiet is never empty
        // here, as empty values are refused during parsing.
        if (*end != '\0' || quiet->front() == '-' || minutes == 0 || minutes > 0xFFFFFFFFul / 60)
            throw std::invalid_argument("--quiet: нужно целое число минут больше 0, а не " + *quiet);
        // The cast cannot truncate, as the bound above is far below the 32-bit limit.
        options.quiet_minutes = static_cast<std::uint32_t>(minutes);
    }
}

} // namespace

UnpackOptions parse_unpack_options(const std::vector<std::string>& arguments) {
    UnpackOptions options;
    std::optional<std::string> settle, poll, retry, quiet;
    // The order matters: from through quiet_key index values, and watch through json index
    // switches at key minus watch.
    enum Key {
        from,
        to,
        registry,
        work,
        settle_key,
        poll_key,
        retry_key,
        quiet_key,
        watch,
        status,
        wells,
        json
    };
    // The specs marked true are exactly those whose keys index values below; those marked false
    // index switches.
    static constexpr lib::OptionSpec k_specs[] = {
        {"from", 0, true, from},         {"to", 0, true, to},
        {"registry", 0, true, registry}, {"work", 0, true, work},
        {"settle", 0, true, settle_key}, {"poll", 0, true, poll_key},
        {"retry", 0, true, retry_key},   {"quiet", 0, true, quiet_key},
        {"watch", 0, false, watch},      {"status", 0, false, status},
        {"wells", 0, false, wells},      {"json", 0, false, json},
    };
    // Indexed by key: from is 0, quiet_key is 7; switches are indexed by key minus watch, so watch
    // is 0 and json is 3.
    std::optional<std::string>* const values[] = {
        &options.from, &options.to, &options.registry, &options.work, &settle, &poll, &retry, &quiet};
    bool* const switches[] = {&options.watch, &options.status, &options.wells, &options.json};
    const auto line = lib::parse_command_line(arguments, k_specs);
    for (const auto& option : line.options) {
        // A switch given twice is simply set again; a value option given twice keeps its last
        // value.
        if (option.key >= watch) {
            *switches[option.key - watch] = true;
            continue;
        }
        // Refusing empty values here also gives check_wells_options a first character to test in
        // quiet.
        if (option.value.empty())
            throw std::invalid_argument("пустое значение " + option.name);
        *values[option.key] = option.value;
    }
    if (line.operands.size() > 1)
        throw std::invalid_argument("можно указать только один пакет");
    if (!line.operands.empty())
        options.package = line.operands.front();
    if (options.watch && !options.package.empty())
        throw std::invalid_argument("с --watch пакет не указывается: берутся все пакеты папки");
    // Checked before the numbers are parsed, so a watch-only option without --watch reports that
    // and not a bad number.
    const std::pair<const char*, const std::optional<std::string>*> watch_only[] = {
        {"--settle", &settle}, {"--poll", &poll}, {"--retry", &retry}};
    for (const auto& [name, given] : watch_only)
        if (*given && !options.watch)
            throw std::invalid_argument(std::string(name) + " действует только вместе с --watch");
    // --settle may be 0, --retry must be above 0 and --poll must reach k_shortest_poll_seconds.
    if (settle)
        options.settle_seconds = seconds_within_bounds("--settle", *settle, LowestSeconds::zero);
    if (poll)
        options.poll_seconds = seconds_within_bounds("--poll", *poll, LowestSeconds::poll);
    if (retry)
        options.retry_seconds = seconds_within_bounds("--retry", *retry, LowestSeconds::above_zero);
    check_status_options(options);
    check_wells_options(options, quiet);
    return options;
}

double seconds_within_bounds(const std::string& name, const std::string& text, LowestSeconds lowest) {
    char* end = nullptr;
    // Fractions are allowed, e.g. "0.5" passes --settle and --retry.
    const double seconds = std::strtod(text.c_str(), &end);
    const bool above_lowest = lowest == LowestSeconds::above_zero ? seconds > 0
                              : lowest == LowestSeconds::zero     ? seconds >= 0
                                                                  : seconds >= k_shortest_poll_seconds;
    // The empty test is needed because strtod leaves end at the start of an empty string, which is
    // already the terminator and would pass as 0; checking end rejects "10s", and isfinite rejects
    // "inf" and "nan".
    const bool valid = !text.empty() && *end == '\0' && std::isfinite(seconds) && above_lowest &&
                       seconds <= k_longest_seconds;
    // The wording mirrors the choice of lowest made above.
    const char* bound = lowest == LowestSeconds::above_zero ? "больше 0"
                        : lowest == LowestSeconds::zero     ? "от 0"
                                                            : "от 1";
    if (!valid)
        throw std::invalid_argument(name + ": нужно число секунд " + bound + " до 86400 (сутки), а не " +
                                    text);
    return seconds;
}
