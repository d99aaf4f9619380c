#pragma once

#include "components/gradient.h"
#include "components/my_win_base.h"

enum TMyButtonTypes { mbtSimple, mbtRoundRect };
// The results a button hands to its dialog, numbered as the dialogs' results (1 OK, 2 Cancel ...).
enum TMyButtonModalResults {
    mbmrNone,
    mbmrOk,
    mbmrCancel,
    mbmrAbort,
    mbmrRetry,
    mbmrIgnore,
    mbmrYes,
    mbmrNo,
    mbmrAll
};

// The push button of the program's windows: a gradient face inside a bevel with rounded
// corners, hot while the mouse is over it, and the default (Enter) or cancel (Esc) button of
// its window when asked.
class TMyButton : public TMyWinBase {
    Q_OBJECT

public:
    explicit TMyButton(QWidget* parent = nullptr);
    TMyButton(const QString& caption, QWidget* parent = nullptr);

    void set_gradient_type(TMyButtonGradientTypes kind) { change(gradient, kind); }
    void set_gradient_colors(TColor color1, TColor color2);
    void set_text_shadow(bool value) { change(text_shadow, value); }
    void set_text_shadow_color(TColor value) { change(text_shadow_color, value); }
    void set_border_frame(bool value) { change(border_frame, value); }
    void set_auto_border_color(bool value) { change(auto_border_color, value); }
    void set_border_color(TColor value) { change(border_color, value); }
    // true also takes both gradient colours from the button's colour.
    void set_auto_gradient_colors(bool value);
    void set_type(TMyButtonTypes value);
    void set_border_width(int pixels) { change(border_width, pixels); }
    TMyButtonModalResults modal_result() const { return result; }
    void set_modal_result(TMyButtonModalResults value) { result = value; }
    bool is_default() const { return default_button; }
    void set_default(bool value);
    bool is_cancel() const { return cancel_button; }
    void set_cancel(bool value);
    void set_default_color(TColor value) { change(default_color, value); }
    void set_frame_color(TColor value) { change(frame_color, value); }

    // Hands the modal result to a dialog it sits on, then emits clicked().
    void click();
    // H / 6 of a rounded button: the size of the corner ellipse.
    int corner_size() const { return height() / 6; }
    bool is_hot() const { return hot; }
    bool is_pressed() const { return pressed; }
    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void watch_form_keys();
    bool another_button_has_focus() const;
    void update_shape();
    void paint_face(QPainter& painter);
    void paint_caption(QPainter& painter);
    void paint_round_border(QPainter& painter, TColor light, TColor dark);
    void paint_simple_border(QPainter& painter, TColor light, TColor dark);
    TColor frame() const;

    TMyButtonGradientTypes gradient = mbgtDiagonal1;
    TColor gradient_color1 = clWhite;
    TColor gradient_color2 = clGray;
    bool text_shadow = false;
    TColor text_shadow_color = clGray;
    bool border_frame = true;
    bool auto_border_color = true;
    TColor border_color = clGray;
    bool auto_gradient_colors = true;
    TMyButtonTypes type = mbtRoundRect;
    int border_width = 2;
    TMyButtonModalResults result = mbmrNone;
    bool default_button = false;
    bool cancel_button = false;
    TColor default_color = clLime;
    TColor frame_color = clWindowFrame;

    bool hot = false;
    bool pressed = false;
    int inset = 1;
    QWidget* watched_form = nullptr;
};
