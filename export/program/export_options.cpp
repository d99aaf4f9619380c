/*
 * Turns the talvex2-export argument list into ExportOptions and throws std::invalid_argument with
 * a message for the user on any mistake. lib::parse_command_line matches the options against a
 * table of specs, and each value is then checked and stored. After that the operands and required
 * fields are checked and the export format is settled.
 */
#include "export/program/export_options.h"

#include "library/command_line.h"
#include "library/strworks.h"

#include <stdexcept>

// The program prints this for --help and also after a command-line error.
const char* const k_export_usage =
    "Использование: talvex2-export [--format las|csv] [--params КЛЮЧ,...] [--from ВРЕМЯ] [--to ВРЕМЯ]\n"
    "                      [--data ПАПКА] ФАЙЛ -o ВЫХОД\n"
    "Выгружает файл данных реального времени в LAS 2.0 или CSV (UTF-8).\n"
    "  --format las|csv   формат (по умолчанию по расширению ВЫХОДА: .csv - CSV, иначе LAS)\n"
    "  --params КЛЮЧ,...  только эти параметры, в этом порядке (по умолчанию все)\n"
    "  --from ВРЕМЯ       записи не раньше ВРЕМЕНИ; --to ВРЕМЯ: не позже\n"
    "                     ВРЕМЯ: \"2026-12-01\", \"2026-12-01 08:30[:15]\" или число секунд\n"
    "  --data ПАПКА       папка данных: скважина и площадь файла из <ПАПКА>/<площадь>/<скважина>/\n"
    "                     (по умолчанию to_path из talvex2.ini, иначе ~/gtidata/)\n"
    "  -o ВЫХОД           файл, который будет записан (заменяется только целиком);\n"
    "                     \"-\" - стандартный вывод (формат по умолчанию LAS)\n"
    "  --help, --version\n";

namespace {

// Converts a --from or --to value through parse_export_time; an empty result becomes an error that
// quotes the option and the text.
std::uint32_t time_argument(const std::string& option, const std::string& text) {
    const auto time = parse_export_time(text);
    if (!time)
        throw std::invalid_argument(option + ": не понято время или такого нет в календаре: \"" + text +
                                    "\"");
    return *time;
}

} // namespace

ExportOptions parse_export_options(const std::vector<std::string>& arguments) {
    ExportOptions options;
    enum Key { format, params, from, to, data, output };
    // Each spec ties an option name to a Key value used by the switch below; the output spec also
    // carries the short letter 'o'.
    static constexpr lib::OptionSpec k_specs[] = {
        {"format", 0, true, format}, {"params", 0, true, params}, {"from", 0, true, from},
        {"to", 0, true, to},         {"data", 0, true, data},     {"output", 'o', true, output},
    };
    const auto line = lib::parse_command_line(arguments, k_specs);
    // A repeated option overwrites the earlier value, except --params, whose keys accumulate in
    // the order given.
    for (const auto& [key, name, value] : line.options) {
        switch (key) {
        case format:
            if (value != "las" && value != "csv")
                throw std::invalid_argument("--format: ожидается las или csv, а не \"" + value + "\"");
            options.format = value == "csv" ? ExportFormat::csv : ExportFormat::las;
            break;
        case params: {
            lib::StringContainer keys;
            keys.split(value, ',');
            for (std::int32_t k = 0; k < keys.count(); ++k)
                options.request.keys.push_back(keys.get(k));
            break;
        }
        case from:
            options.request.range.from = time_argument(name, value);
            break;
        case to:
            options.request.range.to = time_argument(name, value);
            break;
        case data:
            options.data_folder = value;
            break;
        case output:
            options.output = value;
            break;
        }
    }
    // At most one operand, the input file, is accepted; the second one is quoted in the error.
    if (line.operands.size() > 1)
        throw std::invalid_argument("лишний аргумент " + line.operands[1]);
    if (!line.operands.empty())
        options.input = line.operands.front();
    if (options.input.empty())
        throw std::invalid_argument("не задан файл данных");
    if (options.output.empty())
        throw std::invalid_argument("не задан выходной файл (-o)");
    // Equal bounds pass and select only records at that one time.
    if (options.request.range.from > options.request.range.to)
        throw std::invalid_argument("--from позже --to");
    // An explicit --format wins; otherwise format_of_output chooses from the output name, so
    // request.format is always set here.
    options.request.format = options.format.value_or(format_of_output(options.output));
    return options;
}
