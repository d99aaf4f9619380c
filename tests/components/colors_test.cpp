/*
 * Checks the colour helpers under the light scheme. System colours resolve to fixed RGB values,
 * and lightening, darkening, tinting, contrast and gradient give exact results. shades_data
 * computes each value and shades compares it with the expected one.
 */
#include "components/colors.h"
#include "palette_fixture.h"

#include <QTest>

class ColorsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { use_light_scheme(); }

    void system_colors_resolve_from_the_palette() {
        QCOMPARE(color_to_rgb(clBtnFace), TColor(0xF0F0F0));
        QCOMPARE(color_to_rgb(clWindow), TColor(0xFFFFFF));
        QCOMPARE(color_to_rgb(clBtnShadow), TColor(0xA0A0A0));
        QCOMPARE(color_to_rgb(clWindowFrame), TColor(0x646464));
        // A value with the system flag but no known index resolves to 0.
        QCOMPARE(color_to_rgb(0xFF0000FF), TColor(0)); // no such system colour
        // TColor holds red in its low byte, so 0x00336699 gives red 0x99, green 0x66, blue 0x33.
        QVERIFY(calc_rgb(0x00336699) == (Rgb{0x99, 0x66, 0x33}));
        QVERIFY(calc_rgb(clHighlight) == (Rgb{0, 120, 215}));
    }

    void shades_data() {
        QTest::addColumn<TColor>("actual");
        QTest::addColumn<TColor>("expected");
        QTest::newRow("delta 0 keeps the system colour unresolved")
            << transform_color_light(clBtnFace, 0) << clBtnFace;
        // After resolving, 0xF0 + 10 = 0xFA in each channel.
        QTest::newRow("transform resolves first") << transform_color_light(clBtnFace, 10) << TColor(0xFAFAFA);
        // Every channel moves by −32 and clamps at zero: 0x40 → 0x20, 0x10 → 0.
        QTest::newRow("transform clamps below 0") << transform_color_light(0x400010, -32) << TColor(0x200000);
        QTest::newRow("white plus 25 stays white") << transform_color_light(clWhite, 25) << clWhite;
        QTest::newRow("light of white plus 25 stays white") << get_light_color(clWhite, 25, 0) << clWhite;
        QTest::newRow("light with delta 0 and hue 0 is the resolved colour")
            << get_light_color(clBtnFace, 0, 0) << TColor(0xF0F0F0);
        QTest::newRow("lime hue tints green") << get_light_color(0x808080, 0, clLime) << TColor(0x7B8A7B);
        // Each channel of the lime-tinted grey 0x7B8A7B drops by 0x20, giving 0x5B6A5B.
        QTest::newRow("dark with lime hue") << get_dark_color(0x808080, 32, clLime) << TColor(0x5B6A5B);
        QTest::newRow("dark clamps at 0") << get_dark_color(clLime, 96, 0) << TColor(0x009F00);
        QTest::newRow("contrast of button face") << get_inv_color(clBtnFace) << clBlack;
        QTest::newRow("contrast of navy") << get_inv_color(clNavy) << clWhite;
        // With every channel at 0x78 (120), black is chosen; at 0x77 (119), white is chosen.
        QTest::newRow("contrast at exactly 120") << get_inv_color(0x787878) << clBlack;
        QTest::newRow("contrast just below 120") << get_inv_color(0x777777) << clWhite;
        // A third of the way from 0xFF down to 0: 255 − 85 = 170 = 0xAA.
        QTest::newRow("gradient a third of the way") << get_grad_color(1, 3, 0x0000FF, 0) << TColor(0x0000AA);
        // The step 1 × 1 / 2 truncates to 0, so the value stays 1.
        QTest::newRow("gradient divides towards zero")
            << get_grad_color(1, 2, 0x000001, 0) << TColor(0x000001);
        QTest::newRow("gradient beyond its span clamps")
            << get_grad_color(4, 2, 0x000080, 0x0000FF) << TColor(0x0000FF);
        // A span of 0 gives colour1, resolved from its system value.
        QTest::newRow("gradient of no span is colour1")
            << get_grad_color(5, 0, clBtnFace, clWhite) << TColor(0xF0F0F0);
    }

    void shades() {
        QFETCH(TColor, actual);
        QFETCH(TColor, expected);
        QCOMPARE(actual, expected);
    }
};

QTEST_MAIN(ColorsTest)
#include "colors_test.moc"
