// The form utilities every window shares: grid titles and column widths, the program fonts and
// the label looks by tag.

#include "app/form_state.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>

class FormStateTest : public QObject {
    Q_OBJECT

private slots:
    // Checks that set_grid_titles reuses header items. The second call keeps the first two titles,
    // so the header item of column 1 must still be the same pointer. The changed third title must
    // be written into that column's header.
    void titlesMakeTheColumnsAndStandingTitlesAreKept() {
        QTableWidget grid;
        set_grid_titles(grid, {" № Рейса ", " Имя ", " Примечание "});
        QCOMPARE(grid.columnCount(), 3);
        auto* standing = grid.horizontalHeaderItem(1);
        set_grid_titles(grid, {" № Рейса ", " Имя ", " Другое "});
        // Comparing pointers rather than texts is what shows that an unchanged title kept its
        // header item instead of getting a new one.
        QCOMPARE(grid.horizontalHeaderItem(1), standing);
        QCOMPARE(grid.horizontalHeaderItem(2)->text(), QString(" Другое "));
    }

    // The grid is shown and sized so its viewport has a real width. The last column's width is
    // derived from that viewport width.
    void columnsFitTheirWidestTextAndTheLastFillsTheGrid() {
        QTableWidget grid(2, 2);
        grid.resize(600, 200);
        grid.show();
        set_grid_titles(grid, {" № ", " Имя "});
        // This cell text is wider than the header " № ", so it decides column 0's width.
        grid.setItem(1, 0, new QTableWidgetItem(" 123456789012"));
        const QFontMetrics metrics(grid.font());
        const int total = fit_grid_columns(grid, true);
        // Column 0 gets the advance of its widest text plus two more spaces, plus one pixel.
        QCOMPARE(grid.columnWidth(0), metrics.horizontalAdvance(" 123456789012  ") + 1);
        // The returned total counts one pixel on each side of every column but the last. With a
        // single fitted column that is 1 + width + 1.
        QCOMPARE(total, 1 + grid.columnWidth(0) + 1);
        // The last column takes what is left of the viewport: viewport width + 1 − total. With a
        // 600-pixel grid this depends only on the first column's fitted width.
        QCOMPARE(grid.columnWidth(1), grid.viewport()->width() + 1 - total);

        // With one column there is nothing to fit before it, so that column fills the viewport
        // exactly.
        QTableWidget single(1, 1);
        single.resize(300, 100);
        single.show();
        fit_grid_columns(single, true);
        QCOMPARE(single.columnWidth(0), single.viewport()->width());
    }

    void editsAndUntaggedTextPanesGetTheConsoleFontAndLabelsTheirTagsLook() {
        QWidget window;
        auto* edit = new QLineEdit(&window);
        auto* log = new QPlainTextEdit(&window);
        auto* tagged_log = new QPlainTextEdit(&window);
        // A text pane that has a "tag" property is expected to keep the font family it had before
        // apply_program_fonts.
        tagged_log->setProperty("tag", 1);
        const QString tagged_family = tagged_log->font().family();
        QList<QLabel*> labels;
        // Tags 0 through 5 each get a label, so every tag the expected tables cover is checked.
        for (int tag = 0; tag <= 5; ++tag) {
            labels << new QLabel(&window);
            labels.back()->setProperty("tag", tag);
        }
        // The palette colour is read before the call, as the colour expected for tags 0 and 4.
        const QColor plain = labels[0]->palette().color(QPalette::WindowText);
        apply_program_fonts(window);

        QCOMPARE(edit->font().family(), QString("Lucida Console"));
        QCOMPARE(edit->font().pointSize(), 9);
        QCOMPARE(log->font().family(), QString("Lucida Console"));
        QCOMPARE(tagged_log->font().family(), tagged_family);
        // Tag 4 keeps the plain colour and tag 5 repeats tag 1's colour. What sets them apart is
        // the bold checked below, which only tags 4 and 5 get.
        const QList<QColor> colours = {plain, QColor(0, 128, 0), QColor(255, 0, 0), QColor(0, 0, 128),
                                       plain, QColor(0, 128, 0)};
        for (int tag = 0; tag <= 5; ++tag) {
            QCOMPARE(labels[tag]->palette().color(QPalette::WindowText), colours[tag]);
            QCOMPARE(labels[tag]->font().bold(), tag >= 4);
        }
    }
};

QTEST_MAIN(FormStateTest)
#include "form_state_test.moc"
