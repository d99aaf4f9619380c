/*
 * Qt tests for TMyButton, run under the light colour scheme so that drawn colours have exact
 * values. They check the rounded mask and corner size, and how Enter and Esc pick the focused,
 * default or cancel button in a small dialog. They also check that a press released outside is
 * dropped, that the modal result ends QDialog::exec, and the default and disabled looks. Mouse and
 * key tests need the window shown and active before input is sent.
 */
#include "components/my_button.h"
#include "palette_fixture.h"

#include <QDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// The magenta background makes unpainted pixels differ from any drawn face, for before/after image
// comparisons.
QImage rendered(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    widget.render(&image);
    return image;
}

// A dialog with a text field, a default "OK" and a "Отмена" that is the cancel button.
struct Dialog {
    QDialog window;
    // The buttons are children of window and are destroyed with it.
    QLineEdit* field = new QLineEdit(&window);
    TMyButton* ok = new TMyButton("OK", &window);
    TMyButton* cancel = new TMyButton("Отмена", &window);
    // Declared after ok and cancel, so members initialise in that order and the spies get live
    // pointers.
    QSignalSpy ok_clicks{ok, &TMyButton::clicked};
    QSignalSpy cancel_clicks{cancel, &TMyButton::clicked};

    Dialog() {
        ok->move(10, 40);
        ok->set_default(true);
        ok->set_modal_result(mbmrOk);
        cancel->move(120, 40);
        cancel->set_cancel(true);
        cancel->set_modal_result(mbmrCancel);
        window.resize(240, 80);
    }
    bool shown() {
        window.show();
        // Keys reach only the focused widget of the active window, so the test waits for
        // activation.
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    }
    // Presses the key with the focus on `focus`; false when the focus could not go there.
    bool press(QWidget* focus, Qt::Key key) {
        // setFocus can fail when the window is inactive; press then reports false instead of
        // sending keys nowhere.
        focus->setFocus();
        if (!focus->hasFocus())
            return false;
        QTest::keyClick(focus, key);
        return true;
    }
};

} // namespace

class ButtonTest : public QObject {
    Q_OBJECT

private slots:
    // The light scheme fixes the palette, so the colour checks have exact values.
    void initTestCase() { use_light_scheme(); }

    void rounded_shape_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("corner");
        // Corner size follows the height: 5 at a height of 30, 4 at 25.
        QTest::newRow("30 high") << 30 << 5;
        QTest::newRow("25 high") << 25 << 4;
    }

    void rounded_shape() {
        QFETCH(int, height);
        QFETCH(int, corner);
        TMyButton button;
        button.resize(100, height);
        button.show();
        QCOMPARE(button.corner_size(), corner);
        const QRegion shape = button.mask();
        QCOMPARE(shape.boundingRect(), button.rect());
        // The top-left corner is cut away; the top middle and the middle of the left edge remain.
        QVERIFY(!shape.contains(QPoint(0, 0)));
        QVERIFY(shape.contains(QPoint(50, 0)));
        QVERIFY(shape.contains(QPoint(0, height / 2)));
        button.set_type(mbtSimple);
        // The simple type is drawn with no shaped mask.
        QVERIFY(button.mask().isEmpty());
    }

    void enter_clicks_the_focused_button_else_the_default() {
        Dialog dialog;
        // With no modal result, a click leaves the dialog open, so both presses act on the shown
        // window.
        dialog.ok->set_modal_result(mbmrNone);
        dialog.cancel->set_modal_result(mbmrNone);
        QVERIFY(dialog.shown());
        // Return with focus on the cancel button clicks it, not the default.
        QVERIFY(dialog.press(dialog.cancel, Qt::Key_Return));
        QCOMPARE(dialog.cancel_clicks.count(), 1);
        QCOMPARE(dialog.ok_clicks.count(), 0);
        // Return in the text field falls through to the default OK.
        QVERIFY(dialog.press(dialog.field, Qt::Key_Return));
        QCOMPARE(dialog.ok_clicks.count(), 1);
        QCOMPARE(dialog.cancel_clicks.count(), 1);
    }

    void disabled_default_ignores_enter() {
        Dialog dialog;
        dialog.ok->setEnabled(false);
        QVERIFY(dialog.shown());
        QVERIFY(dialog.press(dialog.field, Qt::Key_Enter));
        QCOMPARE(dialog.ok_clicks.count(), 0);
        // Enter does not click a disabled default, and the dialog stays open.
        QVERIFY(dialog.window.isVisible());
    }

    void release_outside_gives_up_the_press() {
        TMyButton button("Просмотр файла");
        QSignalSpy clicks(&button, &TMyButton::clicked);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        button.setFocus();
        const QImage before = rendered(button);
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 10));
        QVERIFY(button.is_pressed());
        // The pressed look differs from the idle one.
        QVERIFY(rendered(button) != before);
        // A release outside the button's area gives no click, and both the pressed state and the
        // look return to how they were before.
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(140, 40));
        QVERIFY(!button.is_pressed());
        QCOMPARE(rendered(button), before);
        QCOMPARE(clicks.count(), 0);
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(clicks.count(), 1);
    }

    // The dialog ends with the button's result: 1 for OK, 2 for Cancel.
    void modal_result_reaches_the_dialog_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter clicks the default OK") << int(Qt::Key_Return) << int(mbmrOk);
        QTest::newRow("Esc clicks the cancel button") << int(Qt::Key_Escape) << int(mbmrCancel);
    }

    void modal_result_reaches_the_dialog() {
        QFETCH(int, key);
        QFETCH(int, result);
        Dialog dialog;
        // Runs once exec's event loop starts. If showing or focusing fails, it ends the dialog
        // with -1, so the comparison fails instead of exec waiting forever.
        QTimer::singleShot(0, &dialog.window, [&] {
            if (!dialog.shown() || !dialog.press(dialog.field, Qt::Key(key)))
                dialog.window.done(-1);
        });
        QCOMPARE(dialog.window.exec(), result);
        // Exactly one of the two buttons was clicked.
        QCOMPARE(dialog.ok_clicks.count() + dialog.cancel_clicks.count(), 1);
    }

    // A default button: green-tinted face, dark green outline; disabled: a grey caption.
    void default_and_disabled_looks() {
        TMyButton button;
        button.resize(100, 30);
        button.set_default(true);
        const QImage image = rendered(button);
        // The top edge at x = 50 has the outline colour, lime darkened by 96.
        QCOMPARE(image.pixel(50, 0), to_qcolor(get_dark_color(clLime, 96, 0)).rgb());
        const QColor face = image.pixelColor(10, 15);
        QVERIFY(face.green() > face.red() && face.green() > face.blue());

        TMyButton disabled("Закрыть");
        disabled.resize(100, 30);
        disabled.setEnabled(false);
        // A single pixel in the disabled grey anywhere along row 15 is enough.
        const QRgb grey = to_qcolor(get_dark_color(clBtnFace, 96, 0)).rgb();
        const QImage greyed = rendered(disabled);
        bool has_grey_text = false;
        for (int x = 0; x < greyed.width(); ++x)
            has_grey_text = has_grey_text || greyed.pixel(x, 15) == grey;
        QVERIFY(has_grey_text);
    }
};

QTEST_MAIN(ButtonTest)
#include "button_test.moc"
