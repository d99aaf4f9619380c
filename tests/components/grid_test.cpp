/*
 * Checks how the grid paints: row colours from the draw-params callback against selection,
 * repaints on cell writes, text placement in cells and headers, centring of multi-line text, and
 * bold style prefixes. FileGrid sets up a fixed three-column, three-row grid. Each test shows it,
 * grabs the viewport into an image and finds the dark pixels with ink(). Positions are compared
 * against the ink of the same text drawn plainly by ink_at_origin(), so the font's own bearings
 * cancel out. initTestCase installs the light palette that makes the colours exact.
 */
#include "components/my_grid.h"
#include "palette_fixture.h"

#include <QHeaderView>
#include <QPainter>
#include <QTest>

namespace {

// The row colour the callback supplies; through to_qcolor it is compared with grabbed pixels.
constexpr TColor k_pale_green = 0x00E8FFE8;

// The rectangle covered by dark (text) pixels inside `area`; empty when there are none.
QRect ink(const QImage& image, QRect area) {
    // Starts as a null rectangle. Uniting with 1 × 1 rectangles grows it around each pixel darker
    // than mid-grey, which also counts darker antialiased edge pixels.
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Where the ink of `text` starts when drawn at the origin in `font`.
QRect ink_at_origin(const QString& text, const QFont& font) {
    // The scratch canvas must be larger than any sample text drawn here, or the ink would be cut
    // off.
    QImage scratch(300, 200, QImage::Format_RGB32);
    scratch.fill(Qt::white);
    QPainter painter(&scratch);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(scratch.rect(), Qt::AlignLeft | Qt::AlignTop, text);
    // The painter is ended before the pixels are read, so that all drawing has reached the image.
    painter.end();
    return ink(scratch, scratch.rect());
}

// The file grid as the main window sets it up: three titled columns, left-aligned data.
struct FileGrid {
    TMyGrid grid;
    FileGrid() {
        grid.set_top_strings({" № Рейса ", " Имя ", " Примечание "});
        grid.setRowCount(3);
        grid.set_alignment(taLeftJustify);
        grid.verticalHeader()->hide();
        grid.setSelectionBehavior(QAbstractItemView::SelectRows);
        grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
        // A fixed size and 130-pixel columns keep the cell rectangles the same on every run. With
        // the row header hidden, column 1 spans x = 130 to 259.
        grid.resize(420, 220);
        for (int column = 0; column < 3; ++column)
            grid.setColumnWidth(column, 130);
    }
    bool shown() {
        grid.show();
        return QTest::qWaitForWindowExposed(&grid);
    }
    // grab() renders the viewport, whose coordinates match those returned by visualRect.
    QImage cells() { return grid.viewport()->grab().toImage(); }
    QRect cell(int row, int column) { return grid.visualRect(grid.model()->index(row, column)); }
    // Inside the cell, clear of the grid lines at its right and bottom edges.
    QRect inside(int row, int column) { return cell(row, column).adjusted(1, 1, -2, -2); }
};

// Counts the Paint events reaching the object it is installed on. Returning false lets each event
// continue on to the viewport.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        // The comparison adds 1 for a paint and 0 for anything else.
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

class GridTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { use_light_scheme(); }

    // The callback asks for pale green in every cell. Row 0 is selected, so while use_sel_color is
    // on it must still show the active highlight. Once that is turned off, the callback's colour
    // wins there too. The centres of the inset cells avoid both the grid lines and the empty text.
    void owner_colour_fills_rows_unless_selected() {
        FileGrid fixture;
        fixture.grid.set_on_get_draw_params(
            [](const TMyGrid&, int, int, TMyGridCellLook& look) { look.color = k_pale_green; });
        fixture.grid.selectRow(0);
        QVERIFY(fixture.shown());
        const QRgb highlight = fixture.grid.palette().color(QPalette::Active, QPalette::Highlight).rgb();
        const QRgb pale_green = to_qcolor(k_pale_green).rgb();
        QImage image = fixture.cells();
        QCOMPARE(image.pixel(fixture.inside(0, 1).center()), highlight);
        QCOMPARE(image.pixel(fixture.inside(1, 1).center()), pale_green);

        fixture.grid.set_use_sel_color(false);
        image = fixture.cells();
        QCOMPARE(image.pixel(fixture.inside(0, 1).center()), pale_green);
    }

    // The first processEvents flushes the paints from showing, so the count starts from quiet. New
    // text must cause exactly one viewport paint; writing the same text again must cause none,
    // while the cell still holds it.
    void unchanged_write_does_not_repaint() {
        FileGrid fixture;
        QVERIFY(fixture.shown());
        PaintCounter counter;
        fixture.grid.viewport()->installEventFilter(&counter);
        QCoreApplication::processEvents();
        counter.paints = 0;
        fixture.grid.set_cell(0, 1, " well.realtim");
        QCoreApplication::processEvents();
        QCOMPARE(counter.paints, 1);
        fixture.grid.set_cell(0, 1, " well.realtim");
        QCoreApplication::processEvents();
        QCOMPARE(counter.paints, 1);
        QCOMPARE(fixture.grid.cell(0, 1), QString(" well.realtim"));
    }

    // Row 0 follows the grid's left alignment, and the callback right-aligns row 1. Left-aligned
    // ink must start one blank in from the cell's left edge, plus the glyph bearing found by
    // ink_at_origin. Header titles must sit centred in their sections.
    void data_text_one_blank_from_its_edge_and_titles_centred() {
        FileGrid fixture;
        fixture.grid.set_cell(0, 1, "Hello");
        fixture.grid.set_cell(1, 1, "Hello");
        fixture.grid.set_on_get_alignment([](const TMyGrid&, int, int row, TAlignment& alignment) {
            if (row == 1)
                alignment = taRightJustify;
        });
        QVERIFY(fixture.shown());
        const QFont font = fixture.grid.font();
        const int blank = QFontMetrics(font).horizontalAdvance(QLatin1Char(' '));
        const int advance = QFontMetrics(font).horizontalAdvance("Hello");
        const QRect glyphs = ink_at_origin("Hello", font);
        const QImage image = fixture.cells();
        QCOMPARE(ink(image, fixture.inside(0, 1)).left(), fixture.cell(0, 1).left() + blank + glyphs.left());
        // Right-aligned text ends one blank before the cell's right edge. With right() at 259 and
        // a 4-pixel blank, right_end is 256; a 30-pixel advance then starts the text at 226, plus
        // the bearing.
        const int right_end = fixture.cell(1, 1).right() + 1 - blank;
        QCOMPARE(ink(image, fixture.inside(1, 1)).left(), right_end - advance + glyphs.left());

        const QHeaderView* header = fixture.grid.horizontalHeader();
        // grab() is not const, hence the cast on the header view.
        const QImage titles = const_cast<QHeaderView*>(header)->grab().toImage();
        for (int column = 0; column < 3; ++column) {
            const int left = header->sectionViewportPosition(column);
            const QRect title =
                ink(titles, QRect(left + 3, 3, header->sectionSize(column) - 6, header->height() - 6));
            QVERIFY(!title.isEmpty());
            const int margin_left = title.left() - left;
            const int margin_right = left + header->sectionSize(column) - 1 - title.right();
            QVERIFY2(std::abs(margin_left - margin_right) <= 2, qPrintable(QString::number(column)));
        }
    }

    // Row 2 is made 80 pixels tall, so the two lines have room to be centred as one block. The ink
    // must begin at the cell top plus half the spare height, plus the ink's offset within its own
    // block. With a 34-pixel block, that is top + 23 + offset.
    void two_lines_are_centred_as_a_block() {
        FileGrid fixture;
        fixture.grid.setRowHeight(2, 80);
        fixture.grid.set_cell(2, 2, "1\n2");
        QVERIFY(fixture.shown());
        const QFont font = fixture.grid.font();
        const QRect cell = fixture.cell(2, 2);
        const int block =
            QFontMetrics(font).boundingRect(cell, Qt::AlignLeft | Qt::AlignTop, "1\n2").height();
        const QRect text = ink(fixture.cells(), fixture.inside(2, 2));
        QCOMPARE(text.top(), cell.top() + (cell.height() - block) / 2 + ink_at_origin("1\n2", font).top());
        QVERIFY(text.height() > QFontMetrics(font).ascent()); // both lines are there
    }

    // With set_add_charasters on, the backslash-B prefix is dropped from the display and the rest
    // is drawn bold. So the ink width matches "Well" drawn plainly in bold, and is wider than the
    // plain "Well" in row 1.
    void style_prefixes_make_bold_and_are_not_shown() {
        FileGrid fixture;
        fixture.grid.set_add_charasters(true);
        fixture.grid.set_cell(0, 0, "\\BWell");
        fixture.grid.set_cell(1, 0, "Well");
        QVERIFY(fixture.shown());
        const QImage image = fixture.cells();
        QFont bold = fixture.grid.font();
        bold.setBold(true);
        const QRect styled = ink(image, fixture.inside(0, 0));
        QCOMPARE(styled.width(), ink_at_origin("Well", bold).width());
        QVERIFY(styled.width() > ink(image, fixture.inside(1, 0)).width());
    }
};

QTEST_MAIN(GridTest)
#include "grid_test.moc"
