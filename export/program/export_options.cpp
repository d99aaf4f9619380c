#include "export/program/export_options.h"

#include "library/strworks.h"

#include <stdexcept>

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

std::uint32_t time_argument(const std::string& option, const std::string& text) {
    const auto time = parse_export_time(text);
    if (!time)
        throw std::invalid_argument(option + ": не понято время или такого нет в календаре: \"" + text + "\"");
    return *time;
}

} // namespace

ExportOptions parse_export_options(const std::vector<std::string>& arguments) {
    ExportOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size())
                throw std::invalid_argument(argument + ": не задано значение");
            return arguments[++i];
        };
        if (argument == "--format") {
            const auto& format = value();
            if (format != "las" && format != "csv")
                throw std::invalid_argument("--format: ожидается las или csv, а не \"" + format + "\"");
            options.format = format == "csv" ? ExportFormat::csv : ExportFormat::las;
        } else if (argument == "--params") {
            lib::StringContainer keys;
            keys.split(value(), ',');
            for (std::int32_t k = 0; k < keys.count(); ++k)
                options.request.keys.push_back(keys.get(k));
        } else if (argument == "--from") {
            options.request.range.from = time_argument(argument, value());
        } else if (argument == "--to") {
            options.request.range.to = time_argument(argument, value());
        } else if (argument == "--data") {
            options.data_folder = value();
        } else if (argument == "-o" || argument == "--output") {
            options.output = value();
        } else if (argument.starts_with("-") && argument != "-") {
            throw std::invalid_argument("неизвестный параметр " + argument);
        } else if (options.input.empty()) {
            options.input = argument;
        } else {
            throw std::invalid_argument("лишний аргумент " + argument);
        }
    }
    if (options.input.empty())
        throw std::invalid_argument("не задан файл данных");
    if (options.output.empty())
        throw std::invalid_argument("не задан выходной файл (-o)");
    if (options.request.range.from > options.request.range.to)
        throw std::invalid_argument("--from позже --to");
    options.request.format = options.format.value_or(format_of_output(options.output));
    return options;
}
