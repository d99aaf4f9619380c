/*
 * Turns the command line into absolute package paths with a QCommandLineParser that declares no
 * options, so every option it meets is unknown.
 */
#include "app/package_arguments.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <stdexcept>

std::vector<std::string> package_arguments(const std::vector<std::string>& arguments) {
    QStringList texts;
    for (const auto& argument : arguments)
        texts << QString::fromStdString(argument);
    QCommandLineParser parser;
    parser.addPositionalArgument("package", "a package to unpack");
    // On failure, the first unknown option is named with one dash for a one-letter name and two
    // otherwise; for example, x gives "-x". Other errors keep Qt's text.
    if (!parser.parse(texts)) {
        const auto unknown = parser.unknownOptionNames();
        if (unknown.isEmpty())
            throw std::invalid_argument(parser.errorText().toStdString());
        const auto& name = unknown.front();
        throw std::invalid_argument("неизвестный параметр " + std::string(name.size() == 1 ? "-" : "--") +
                                    name.toStdString());
    }
    std::vector<std::string> packages;
    for (const auto& package : parser.positionalArguments())
        if (!package.isEmpty())
            packages.push_back(QFileInfo(package).absoluteFilePath().toStdString());
    return packages;
}
