/*
 * Loads Qt's base translation for Russian from Qt's translations folder and installs it only when
 * loading succeeds.
 */
#include "components/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void load_qt_translations(QCoreApplication& application) {
    // Parented to the application, so the translator lives as long as it does, even when the load
    // fails.
    auto* translator = new QTranslator(&application);
    if (translator->load(QLocale(QLocale::Russian), "qtbase", "_",
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}
