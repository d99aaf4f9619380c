/*
 * Checks the container widget's sizing and painting, and the rectangle widget's fixed height,
 * under Qt Test. Each data-driven slot pairs with a `_data` table and fetches one row per run.
 * Each test builds a throwaway window and makes the container its child, because caption and
 * corner sizes are measured from the window's screen. It then either compares geometry or renders
 * the widget into an image and reads single pixels. initTestCase must run first: it installs the
 * light palette so that system colours resolve to exact values.
 */
#include "components/my_container.h"
#include "components/my_rectangle.h"
#include "palette_fixture.h"

#include <QLayout>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A border colour set explicitly, so that border pixels can be compared against a known value
// rather than a palette colour.
constexpr TColor k_border = 0x0000FF;

// QWidget::render paints the widget without it being shown. RGB32 makes every pixel an opaque QRgb
// that compares directly with rgb() below.
QImage rendered(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_RGB32);
    widget.render(&image);
    return image;
}

// Turns a TColor into the QRgb form that QImage::pixel returns, so expected colours can be
// compared with plain equality.
QRgb rgb(TColor color) {
    return to_qcolor(color).rgb();
}

} // namespace

class ContainerTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before every test. The palette must be in place before any widget picks up its
    // colours, and the DPI check guards every pixel count below, such as the 18-pixel caption.
    void initTestCase() {
        use_light_scheme();
        QCOMPARE(QWidget().logicalDpiY(), 96); // the offscreen screen the sizes below assume
    }

    // Rows hold ppi, millimetres and expected pixels. 5 mm at 96 ppi is 96 × 5 / 25.4 = 18.9, kept
    // as 18; at 120 ppi it is 23.6, kept as 23. A ppi of 0, when there is no window to measure,
    // gives 0.
    void millimetres_truncate_to_pixels_data() {
        QTest::addColumn<int>("ppi");
        QTest::addColumn<int>("millimetres");
        QTest::addColumn<int>("pixels");
        QTest::newRow("caption at 96 ppi") << 96 << 5 << 18;
        QTest::newRow("caption at 120 ppi") << 120 << 5 << 23;
        QTest::newRow("no window") << 0 << 5 << 0;
    }

    void millimetres_truncate_to_pixels() {
        QFETCH(int, ppi);
        QFETCH(int, millimetres);
        QFETCH(int, pixels);
        QCOMPARE(millimetres_to_pixels(ppi, millimetres), pixels);
    }

    // Before it has a parent, the container has no screen to measure, so the millimetre sizes come
    // out as 0 and only the border counts towards the client area's top.
    void caption_and_corner_come_from_the_window() {
        QWidget window;
        auto* container = new TMyContainer;
        QCOMPARE(container->caption_height(), 0);
        QCOMPARE(container->corner_size(), 0);
        QCOMPARE(container->client_area().top(), 2); // border twice, no caption

        // Once it is a child of a window, the container can convert its millimetre sizes at 96
        // ppi.
        container->setParent(&window);
        QCOMPARE(container->caption_height(), 18);
        // The division gives 5.67, and the fraction is dropped just as for the caption.
        QCOMPARE(container->corner_size(), 5); // 96 × 3 / 50.8
        // 20 is the 18-pixel caption plus the same 2 pixels of border seen before parenting.
        QCOMPARE(container->client_area().top(), 20);
        // A radius of 0 turns rounding off, so the corner size drops to 0 even with a window
        // present.
        container->set_round_rect_radius(0);
        QCOMPARE(container->corner_size(), 0);
    }

    void client_area_of_each_type_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QRect>("area");
        // 200 × 150 with a 2-pixel border under an 18-pixel caption.
        QTest::newRow("simple") << int(mctSimple) << QRect(QPoint(2, 20), QPoint(197, 147));
        // The round border adds two more rows below the caption, so the area starts at 22 instead
        // of 20.
        QTest::newRow("round border") << int(mctRoundBorder) << QRect(QPoint(2, 22), QPoint(197, 147));
        // With a rounded caption no border is drawn, so the area runs from the caption's foot at
        // 18 out to the widget's own edges, 0 to 199 and down to 149.
        QTest::newRow("round caption") << int(mctRoundCaption) << QRect(QPoint(0, 18), QPoint(199, 149));
    }

    // The child placed in the content layout must end up with exactly the client area's geometry.
    // The window is shown and exposed first, so that the layout has run before the rectangles are
    // compared.
    void client_area_of_each_type() {
        QFETCH(int, type);
        QFETCH(QRect, area);
        QWidget window;
        auto* container = new TMyContainer(&window);
        container->setGeometry(0, 0, 200, 150);
        container->set_border_width(2);
        container->set_type(TMyContainerType(type));
        auto* child = new QWidget;
        container->content()->addWidget(child);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(container->client_area(), area);
        QCOMPARE(child->geometry(), area);
    }

    // A radius of 0 leaves all four corners square; a radius of 3 rounds only the top two.
    void corners_data() {
        QTest::addColumn<int>("radius");
        QTest::addColumn<bool>("rounded");
        QTest::newRow("square at radius 0") << 0 << false;
        QTest::newRow("rounded top at radius 3") << 3 << true;
    }

    // The top corners show the parent's colour where rounded; the bottom ones stay square.
    void corners() {
        QFETCH(int, radius);
        QFETCH(bool, rounded);
        QWidget window;
        auto* container = new TMyContainer(&window);
        container->setGeometry(0, 0, 120, 80);
        container->set_color(clWindow);
        container->set_border_color(k_border);
        container->set_round_rect_radius(radius);
        const QImage image = rendered(*container);
        // Where the top corners are cut away, the pixel shows clBtnFace from the window behind; a
        // square corner carries the border colour.
        const QRgb top_corner = rounded ? rgb(color_to_rgb(clBtnFace)) : rgb(k_border);
        QCOMPARE(image.pixel(0, 0), top_corner);
        QCOMPARE(image.pixel(119, 0), top_corner);
        // The bottom corners carry the border colour whatever the radius.
        QCOMPARE(image.pixel(0, 79), rgb(k_border));
        QCOMPARE(image.pixel(119, 79), rgb(k_border));
        // Unclipped, the caption's gradient reaches the first pixel inside the border.
        if (!rounded)
            QCOMPARE(image.pixel(1, 1), rgb(get_grad_color(1, 18, clWindow, clBtnFace)));
        QCOMPARE(image.pixel(60, 19), rgb(k_border)); // the line under the caption
        // Row 50 lies well inside the body, which is filled with the container's own colour,
        // clWindow.
        QCOMPARE(image.pixel(60, 50), rgb(color_to_rgb(clWindow)));
    }

    // A rectangle with a fixed height of 1 must keep that height both when a stretching layout
    // offers it room (stretch 1 in a 100-pixel window) and on a direct resize. Setting -1 lifts
    // the limit, after which a resize to 20 takes effect.
    void line_keeps_its_fixed_height() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* line = new TMyRectangle;
        line->set_fixed_height(1);
        layout->addWidget(line, 1);
        window.resize(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(line->height(), 1);
        line->resize(50, 20);
        QCOMPARE(line->height(), 1);
        line->set_fixed_height(-1);
        line->resize(50, 20);
        QCOMPARE(line->height(), 20);
    }
};

// QTEST_MAIN creates the QApplication that the widgets need. The moc include supplies the Q_OBJECT
// code for a class that is defined in a .cpp file.
QTEST_MAIN(ContainerTest)
#include "container_test.moc"
