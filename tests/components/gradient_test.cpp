/*
 * Checks draw_gradient's output pixel by pixel for each gradient kind. painted() fills a canvas
 * slightly larger than the bounds with a marker colour, then draws black to white into the bounds.
 * expected() gives the colour that get_grad_color yields at a position within a span, so only the
 * placement of stripes and bands is under test. untouched_outside() confirms that nothing was
 * painted past the bounds. Kinds that draw nothing must leave the whole canvas marked.
 */
#include "components/gradient.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <cmath>

namespace {

// The canvas is filled with this before drawing; any pixel outside the bounds that no longer has
// it was painted by the gradient.
constexpr QRgb k_untouched = 0xFFFF00FF;
constexpr TColor k_from = 0x000000;
constexpr TColor k_to = 0xFFFFFF;

// The canvas reaches 10 pixels past the bounds to the right and below, so that any overflow lands
// on marked pixels. draw_gradient takes exclusive right and bottom edges, hence the +1 on QRect's
// inclusive right() and bottom(): QRect(5, 0, 30, 59) passes 35 and 59.
QImage painted(TMyButtonGradientTypes kind, QRect bounds) {
    QImage image(bounds.right() + 10, bounds.bottom() + 10, QImage::Format_RGB32);
    image.fill(k_untouched);
    QPainter painter(&image);
    draw_gradient(painter, kind, k_from, k_to, bounds.left(), bounds.top(), bounds.right() + 1,
                  bounds.bottom() + 1);
    return image;
}

// Uses the same colour function as the drawing, so the tests check where each colour lands, not
// the ramp itself.
QRgb expected(int pos, int span) {
    return to_qcolor(get_grad_color(pos, span, k_from, k_to)).rgb();
}

// With an empty QRect() nothing is contained, so every pixel of the canvas must still hold the
// marker.
bool untouched_outside(const QImage& image, QRect bounds) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!bounds.contains(x, y) && image.pixel(x, y) != k_untouched)
                return false;
    return true;
}

} // namespace

class GradientTest : public QObject {
    Q_OBJECT

private slots:
    // The stripe step depends on the height: 59 rows give 2-pixel stripes and 60 give 4. With a
    // top of 7 and a step of 4, rows 7 to 10 take the colour for position 7 and rows 11 to 14 take
    // the colour for position 11.
    void vertical_stripes_data() {
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("step");
        QTest::newRow("59 high: 2-pixel stripes") << 0 << 59 << 2;
        QTest::newRow("60 high: 4-pixel stripes") << 0 << 60 << 4;
        QTest::newRow("below the top: the first stripe is part of the way") << 7 << 61 << 4;
        QTest::newRow("last stripe cut at bottom") << 3 << 58 << 2;
    }

    // Each stripe takes the colour of its first row, counted from the canvas origin.
    void vertical_stripes() {
        QFETCH(int, top);
        QFETCH(int, height);
        QFETCH(int, step);
        const QRect bounds(5, top, 30, height);
        const QImage image = painted(mbgtVertical, bounds);
        for (int y = top; y < top + height; ++y) {
            // Rounds the row's offset from the top down to a multiple of step, then adds the top
            // back. With top 3, step 2 and y 8, this gives 3 + 4 = 7.
            const int stripe = top + (y - top) / step * step;
            QCOMPARE(image.pixel(5, y), expected(stripe, height));
            // Columns 5 and 34 are the first and last columns of the bounds, so every stripe must
            // span the full width.
            QCOMPARE(image.pixel(34, y), expected(stripe, height));
        }
        QVERIFY(untouched_outside(image, bounds));
        // The first row's position is top itself rather than 0, so with a positive top it is not
        // the start colour.
        if (top > 0)
            QVERIFY(image.pixel(5, top) != to_qcolor(k_from).rgb());
    }

    // 162 pixels in 4-pixel stripes leave a last stripe of only two columns, 160 and 161.
    void horizontal_stripes_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("step");
        QTest::newRow("159 wide: 2-pixel stripes") << 159 << 2;
        QTest::newRow("160 wide: 4-pixel stripes") << 160 << 4;
        QTest::newRow("last stripe cut at the right") << 162 << 4;
    }

    void horizontal_stripes() {
        QFETCH(int, width);
        QFETCH(int, step);
        const QRect bounds(0, 2, width, 12);
        const QImage image = painted(mbgtHorizontal, bounds);
        for (int x = 0; x < width; ++x) {
            // Each column takes the colour of the column that starts its stripe. With x = 7 and
            // step 4, that is position 4 over a span of the full width. Rows 2 and 13 are the
            // first and last rows of the bounds.
            QCOMPARE(image.pixel(x, 2), expected(x / step * step, width));
            QCOMPARE(image.pixel(x, 13), expected(x / step * step, width));
        }
        QVERIFY(untouched_outside(image, bounds));
    }

    // Bands 4 pixels wide slant up to the right; in a band's middle the pixel has its colour.
    void diagonal_bands() {
        const int left = 0, top = 0, right = 40, bottom = 20, w = right - left;
        const QRect bounds(left, top, w, bottom - top);
        const QImage image = painted(mbgtDiagonal1, bounds);
        for (int y : {1, 10, 18}) {
            // How far right the band pattern sits at row y, measured at the pixel's centre. At y =
            // 1, (20 − 1.5) × 40 / 20 = 37; at y = 18 it is 3.
            const double shift = (bottom - (y + 0.5)) * w / (bottom - top);
            // Bands start 40 pixels left of the canvas and repeat every 4 pixels; a band pushed
            // right by shift may land inside.
            for (int x = left - w; x < right; x += 4) {
                // 1.5 picks the middle column of a 4-pixel band. At y = 10 the shift is 19, so the
                // band from x = −20 lands at px = 0.
                const int px = int(std::floor(x + shift + 1.5));
                if (px < left || px >= right)
                    continue;
                // The position is x + 26 over a span of 53, since w × 2 / 3 is 26 and w / 3 is 13
                // in integer arithmetic.
                QCOMPARE(image.pixel(px, y), expected(x + w * 2 / 3, right + w / 3));
            }
        }
        QVERIFY(untouched_outside(image, bounds));
        // The top-right corner must come out lighter than the bottom-left one, so the ramp rises
        // towards the upper right.
        QVERIFY(qGray(image.pixel(right - 1, top)) > qGray(image.pixel(left, bottom - 1)));
    }

    void kinds_that_paint_nothing_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("none") << int(mbgtNone);
        QTest::newRow("second diagonal") << int(mbgtDiagonal2);
    }

    void kinds_that_paint_nothing() {
        QFETCH(int, kind);
        const QImage image = painted(TMyButtonGradientTypes(kind), QRect(0, 0, 30, 30));
        // An empty rectangle contains no point, so any painted pixel fails the check.
        QVERIFY(untouched_outside(image, QRect()));
    }
};

QTEST_MAIN(GradientTest)
#include "gradient_test.moc"
