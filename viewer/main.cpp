// talvex2-view: the viewer of realtime data files.
//
//     talvex2-view [--screenshot PNG [--size WxH] [--range FROM:TO] [--cursor AT] [--after-change]] FILE...
//
// --screenshot writes the window as it shows the files (the last one's tab, zoomed to the index
// range FROM:TO and with the cursor at AT when given) to PNG and ends: for the documentation and
// for review. With --after-change it waits until the file shown has changed (a merge appended to it,
// or it was read anew) and shows it then. Times are counts of seconds or dates as
// "2026-12-01 08:30"; depths are metres.

#include "components/qt_translations.h"
#include "export/export_selection.h"
#include "library/command_line.h"
#include "library/program_start.h"
#include "pipeline/configuration.h"
#include "viewer/file_view.h"
#include "viewer/track_plot.h"
#include "viewer/viewer_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

const char* const k_usage = "Использование: talvex2-view [ФАЙЛ...]\n"
                            "  --screenshot PNG   записать окно с открытыми файлами в PNG и выйти\n"
                            "  --size ШxВ         размер окна (по умолчанию 1500x950)\n"
                            "  --range ОТ:ДО      показать участок индекса (время или глубина)\n"
                            "  --cursor ГДЕ       поставить курсор\n"
                            "  --after-change     снимок после изменения файла (дописывания слиянием)\n"
                            "  --help, --version\n"
                            "Файл, имя которого начинается с '-', указывается после --.\n";

std::optional<double> index_value(const QString& text) {
    bool number = false;
    const double value = text.toDouble(&number);
    if (number)
        return value;
    if (const auto time = parse_export_time(text.toStdString()))
        return static_cast<double>(*time);
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    lib::open_standard_descriptors();
    if (lib::answer_help_or_version(argc, argv, "talvex2-view " TALVEX_VERSION, k_usage))
        return 0;
    QApplication application(argc, argv);
    lib::use_user_locale(); // after QApplication, which takes the locale from the environment
    application.setApplicationName("talvex2-view");
    QGuiApplication::setDesktopFileName("com.morvane.talvex2.view");
    load_qt_translations(application);
    QApplication::setWindowIcon(QIcon::fromTheme("talvex2", QIcon(":/icons/talvex2.svg")));

    // QCommandLineParser: --opt=value or --opt value (a value may begin with '-': --cursor -5), files
    // anywhere, "--" before a file whose name begins with '-'.
    QCommandLineParser parser;
    const QCommandLineOption screenshot_option("screenshot", "", "PNG"), size_option("size", "", "WxH"),
        range_option("range", "", "FROM:TO"), cursor_option("cursor", "", "AT"),
        after_change_option("after-change");
    parser.addOptions({screenshot_option, size_option, range_option, cursor_option, after_change_option});
    parser.addPositionalArgument("file", "");
    if (!parser.parse(application.arguments())) {
        const auto unknown = parser.unknownOptionNames();
        const auto problem = unknown.isEmpty()
                                 ? parser.errorText()
                                 : "неизвестный параметр " +
                                       QString(unknown.front().size() == 1 ? "-" : "--") + unknown.front();
        std::fprintf(stderr, "talvex2-view: %s\n%s", qPrintable(problem), k_usage);
        return 2;
    }
    const QStringList files = parser.positionalArguments();
    const QString screenshot = parser.value(screenshot_option);
    QSize size(1500, 950);
    std::optional<double> range_from, range_to, cursor;
    const bool after_change = parser.isSet(after_change_option);
    if (parser.isSet(size_option)) {
        const auto parts = parser.value(size_option).split('x');
        size = parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
    }
    if (parser.isSet(range_option)) {
        const auto parts = parser.value(range_option).split(':');
        // A date-time holds colons of its own: the range splits at its middle one.
        const auto middle = parts.size() / 2;
        range_from = index_value(parts.mid(0, middle).join(':'));
        range_to = index_value(parts.mid(middle).join(':'));
        if (!range_from || !range_to) {
            std::fprintf(stderr, "talvex2-view: --range: не понят участок\n%s", k_usage);
            return 2;
        }
    }
    if (parser.isSet(cursor_option)) {
        cursor = index_value(parser.value(cursor_option));
        if (!cursor) {
            std::fprintf(stderr, "talvex2-view: --cursor: не понято место\n%s", k_usage);
            return 2;
        }
    }
    if (!size.isValid()) {
        std::fprintf(stderr, "talvex2-view: --size: ожидается ШxВ\n%s", k_usage);
        return 2;
    }

    ViewerWindow window;
    window.data_folder = QString::fromStdString(configured_data_folder());
    window.resize(size);
    window.show();
    for (const auto& file : files)
        window.open_file(file);

    if (!screenshot.isEmpty()) {
        const auto shoot = [&] {
            QTimer::singleShot(500, &window, [&] {
                const bool saved = window.grab().save(screenshot);
                if (!saved)
                    std::fprintf(stderr, "talvex2-view: не удалось записать %s\n", qPrintable(screenshot));
                application.exit(saved ? 0 : 1);
            });
        };
        bool waiting_for_change = after_change;
        QObject::connect(&window, &ViewerWindow::file_opened, &window, [&] {
            if (window.loading() > 0)
                return;
            auto* view = window.current_view();
            if (view) {
                if (range_from)
                    view->plot().set_index_range(*range_from, *range_to);
                if (cursor)
                    view->plot().set_cursor(*cursor);
            }
            if (!waiting_for_change) {
                shoot();
            } else if (view) {
                waiting_for_change = false; // a file read anew after this is the change too
                QObject::connect(view, &FileView::grown, &window, shoot);
            }
        });
        if (files.isEmpty())
            QTimer::singleShot(500, &window,
                               [&] { application.exit(window.grab().save(screenshot) ? 0 : 1); });
    }
    return application.exec();
}
