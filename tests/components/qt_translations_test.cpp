/*
 * Checks that load_qt_translations makes Qt's own standard dialog buttons read in Russian. It
 * builds a QDialogButtonBox after loading, then reads back the Cancel and Open labels.
 */
#include "components/qt_translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

class QtTranslationsTest : public QObject {
    Q_OBJECT

private slots:
    // The translation comes with the Debian package qt6-translations-l10n that setup installs.
    void standard_buttons_speak_russian() {
        // Loaded before the box is built, so that its standard buttons take the translated labels.
        load_qt_translations(*QCoreApplication::instance());
        QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QString("Отмена"));
        QCOMPARE(buttons.button(QDialogButtonBox::Open)->text(), QString("Открыть"));
    }
};

QTEST_MAIN(QtTranslationsTest)
#include "qt_translations_test.moc"
