/*
 * Draws and drives a push button. paintEvent fills the background, then paints the flat or
 * gradient face, the centred caption, a round or square bevel with an optional frame, and the
 * dotted focus rectangle last. Mouse clicks, Enter and Space all call click(), which finishes an
 * enclosing dialog with the modal result before it emits clicked(). A default or cancel button
 * installs itself as an event filter on its owning form, so an Enter or Esc that reaches the form
 * clicks it.
 */
#include "components/my_button.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace {

TColor light(TColor color, int delta, TColor hue) {
    return get_light_color(color, delta, hue);
}
TColor dark(TColor color, int delta, TColor hue) {
    return get_dark_color(color, delta, hue);
}

// True for Return or keypad Enter with no modifier except the keypad one, which keypad Enter
// carries; Ctrl+Return does not count.
bool is_enter(const QKeyEvent* key) {
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

TMyButton::TMyButton(QWidget* parent) : TMyWinBase(parent, clBtnFace) {
    resize(100, 25);
    setFocusPolicy(Qt::StrongFocus);
    // The caption keeps a wider margin on dense screens; decided once, as the window was designed.
    inset = logicalDpiY() <= 100 ? 1 : 3;
    update_shape();
}

TMyButton::TMyButton(const QString& caption, QWidget* parent) : TMyButton(parent) {
    set_caption(caption);
}

QSize TMyButton::sizeHint() const {
    // Example: border 2, inset 1 and an 8-pixel blank give a margin of 6 + 16 = 22. A 40-pixel
    // caption then gets the minimum width of 75, and a 70-pixel caption gets 92.
    const int margin = 2 * (border_width + inset) + fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 2;
    return {std::max(75, fontMetrics().horizontalAdvance(caption()) + margin), 25};
}

void TMyButton::set_gradient_colors(TColor color1, TColor color2) {
    gradient_color1 = color1;
    gradient_color2 = color2;
    update();
}

void TMyButton::set_auto_gradient_colors(bool value) {
    if (value) {
        // paint_face reads these stored colours only once auto is off; while auto is on it derives
        // the face from color() directly.
        gradient_color1 = dark(color(), 32, 0);
        gradient_color2 = light(color(), 32, 0);
    }
    change(auto_gradient_colors, value);
}

void TMyButton::set_type(TMyButtonTypes value) {
    change(type, value);
    // The mask depends on the type: mbtSimple removes it and a rounded type clips the corners.
    update_shape();
}

void TMyButton::set_default(bool value) {
    change(default_button, value);
    watch_form_keys();
}

void TMyButton::set_cancel(bool value) {
    // The cancel flag plays no part in painting; only the form filter reads it.
    cancel_button = value;
    watch_form_keys();
}

void TMyButton::click() {
    if (result != mbmrNone)
        if (auto* dialog = qobject_cast<QDialog*>(owning_form()))
            dialog->done(int(result));
    // The dialog is finished first, so handlers of clicked() run after done() has set its result.
    emit clicked();
}

// Enter and Esc that no control of the window took reach the window itself; the default and
// cancel buttons listen there.
void TMyButton::watch_form_keys() {
    QWidget* form = (default_button || cancel_button) ? owning_form() : nullptr;
    if (form == watched_form)
        return;
    // The old form loses the filter before the new one gets it, so a button moved to another
    // window stops answering the first window's keys.
    if (watched_form)
        watched_form->removeEventFilter(this);
    watched_form = form;
    if (watched_form)
        watched_form->installEventFilter(this);
}

bool TMyButton::another_button_has_focus() const {
    // Runs only after eventFilter has matched watched to watched_form, so watched_form is not null
    // here.
    const auto* focused = qobject_cast<const TMyButton*>(watched_form->focusWidget());
    return focused && focused != this;
}

bool TMyButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched != watched_form || event->type() != QEvent::KeyPress || !isEnabled())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // A focused button handles Enter in its own keyPressEvent, so the filter leaves Enter to it.
    // Returning true keeps the form from processing the key any further.
    if (default_button && is_enter(key) && !hasFocus() && !another_button_has_focus()) {
        click();
        return true;
    }
    if (cancel_button && key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
        click();
        return true;
    }
    return false;
}

bool TMyButton::event(QEvent* event) {
    switch (event->type()) {
    // The owning form can change on reparenting, so it is looked up again then and on show.
    case QEvent::ParentChange:
    case QEvent::Show:
        watch_form_keys();
        break;
    case QEvent::Enter:
        hot = true;
        repaint();
        break;
    case QEvent::Leave:
        hot = false;
        repaint();
        break;
    default:
        break;
    }
    return TMyWinBase::event(event);
}

void TMyButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    pressed = true;
    repaint();
}

// Released outside, the press is given up without a click.
void TMyButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed)
        return;
    // pressed is cleared wherever the release happens; only a release inside rect() clicks.
    pressed = false;
    repaint();
    if (rect().contains(event->position().toPoint()))
        click();
}

void TMyButton::keyPressEvent(QKeyEvent* event) {
    if (is_enter(event) || (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier))
        click();
    else
        TMyWinBase::keyPressEvent(event);
}

void TMyButton::focusInEvent(QFocusEvent* event) {
    update();
    TMyWinBase::focusInEvent(event);
}

void TMyButton::focusOutEvent(QFocusEvent* event) {
    update();
    TMyWinBase::focusOutEvent(event);
}

void TMyButton::resizeEvent(QResizeEvent* event) {
    // The rounded mask scales with the height through corner_size(), so it is rebuilt on every
    // resize.
    update_shape();
    TMyWinBase::resizeEvent(event);
}

void TMyButton::update_shape() {
    if (type == mbtSimple) {
        clearMask();
        return;
    }
    const int r = corner_size();
    QPainterPath outline;
    // The path is one pixel wider and taller than the widget so the rounded outline reaches the
    // last column and row; intersecting with rect() trims the excess. Example: a height of 25
    // gives a corner size of 4 and radii of 2.
    outline.addRoundedRect(QRectF(0, 0, width() + 1, height() + 1), r / 2.0, r / 2.0);
    setMask(QRegion(outline.toFillPolygon().toPolygon()).intersected(rect()));
}

void TMyButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), to_qcolor(color()));
    paint_face(painter);
    paint_caption(painter);

    TColor l = dark(clBtnFace, 20, 0);
    TColor d = l;
    if (isEnabled()) {
        // With auto_border_color the top-left sides are lightened and the bottom-right sides
        // darkened by 32; otherwise both share border_color and the bevel is flat.
        l = auto_border_color ? light(color(), 32, 0) : border_color;
        d = auto_border_color ? dark(color(), 32, 0) : border_color;
    }
    if (pressed)
        l = d = dark(color(), 64, 0);
    if (type == mbtRoundRect)
        paint_round_border(painter, l, d);
    else
        paint_simple_border(painter, l, d);

    if (hasFocus()) {
        const int b = border_width;
        // Example: border 2, inset 1 and a size of 100×25 give corners (2,2) and (97,22). While
        // pressed they are (3,3) and (98,23), so the rectangle moves with the caption.
        const int q = b + inset - 1 + (pressed ? 1 : 0);
        const int end = pressed ? 1 : 0;
        QPen dots(to_qcolor(clBlack), 1, Qt::DotLine);
        painter.setPen(dots);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(QPoint(q, q), QPoint(width() - b - inset + end, height() - b - inset + end)));
    }
}

void TMyButton::paint_face(QPainter& painter) {
    const TColor hue = default_button ? default_color : color_hue();
    const int k = hot ? 32 : 0;
    const int b = border_width;
    if (gradient == mbgtNone) {
        painter.fillRect(rect(), to_qcolor(light(color(), hot ? 14 : 0, hue)));
        return;
    }
    // Automatic colours run from 25 darker to 25 lighter than color(), and hot moves both deltas
    // by 32 (25 − 32 and 25 + 32). Manual colours shift by 32 only while hot. The gradient stays
    // inside the border band.
    const TColor from = auto_gradient_colors ? dark(color(), 25 - k, hue) : dark(gradient_color1, k, hue);
    const TColor to = auto_gradient_colors ? light(color(), 25 + k, hue) : light(gradient_color2, k, hue);
    draw_gradient(painter, gradient, from, to, b, b, width() - b, height() - b);
}

void TMyButton::paint_caption(QPainter& painter) {
    const int p = border_width + inset;
    const int box_width = width() - 2 * p;
    if (box_width <= 0)
        return;
    const QFontMetrics metrics = fontMetrics();
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    // The height is measured with word wrap at the box width, so every line of the caption counts;
    // top then centres the block. Example: a height of 25 and one 15-pixel line give a top of 5.
    const int text_height = metrics.boundingRect(QRect(0, 0, box_width, height()), flags, caption()).height();
    const int top = (height() - text_height) / 2;
    QRect box(p, top, box_width, height() - p - top);
    // What does not fit the button is cut with an ellipsis on one line.
    QString text = caption();
    if (text_height > box.height())
        text = metrics.elidedText(text, Qt::ElideRight, box_width);
    painter.setFont(font());
    // The shadow is skipped while pressed because the caption itself moves to that offset.
    if (text_shadow && !pressed) {
        painter.setPen(to_qcolor(text_shadow_color));
        painter.drawText(box.translated(1, 1), flags, text);
    }
    painter.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : to_qcolor(dark(clBtnFace, 96, 0)));
    painter.drawText(pressed ? box.translated(1, 1) : box, flags, text);
}

TColor TMyButton::frame() const {
    // clNone takes the button colour. Otherwise the frame uses frame_color when enabled and a grey
    // when disabled. Hot darkens the result by 16, and a default button replaces all of it.
    TColor f = frame_color == clNone ? color() : isEnabled() ? frame_color : dark(clBtnFace, 64, 0);
    if (hot)
        f = dark(f, 16, 0);
    if (default_button)
        f = dark(default_color, 96, 0);
    return f;
}

void TMyButton::paint_round_border(QPainter& painter, TColor l, TColor d) {
    const int w = width();
    const int h = height();
    const int b = border_width;
    const int r = corner_size();
    const int r2 = r / 2;
    const int arc_pen = b > 0 ? 2 * b - 1 : 2;
    // Quarter arcs of the corner ellipses, joining the straight bands of the bevel.
    const qreal inset_arc = arc_pen / 2.0;
    const QRectF corner(inset_arc, inset_arc, r, r);
    // Example: a size of 100×25 with border 2 gives r 4 and a 3-pixel pen, so the corner box is
    // (1.5, 1.5, 4, 4), shifted 93 right and 18 down.
    const qreal right = w - r - 2 * inset_arc;
    const qreal bottom = h - r - 2 * inset_arc;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(to_qcolor(l), arc_pen));
    // Qt angles are in sixteenths of a degree, counter-clockwise from three o'clock: the top-left
    // quarter is light and the other three are dark.
    painter.drawArc(corner, 90 * 16, 90 * 16);
    painter.setPen(QPen(to_qcolor(d), arc_pen));
    painter.drawArc(corner.translated(right, 0), 0, 90 * 16);
    painter.drawArc(corner.translated(right, bottom), 270 * 16, 90 * 16);
    painter.drawArc(corner.translated(0, bottom), 180 * 16, 90 * 16);

    // The straight bands stop half a corner short of each end: left and top are light, bottom and
    // right are dark.
    painter.fillRect(QRect(QPoint(0, r2), QPoint(b - 1, h - r2 - 1)), to_qcolor(l));
    painter.fillRect(QRect(QPoint(r2, 0), QPoint(w - r2 - 1, b - 1)), to_qcolor(l));
    painter.fillRect(QRect(QPoint(r2, h - b), QPoint(w - r2 - 1, h - 1)), to_qcolor(d));
    painter.fillRect(QRect(QPoint(w - b, r2), QPoint(w - 1, h - r2 - 1)), to_qcolor(d));
    if (border_frame) {
        painter.setPen(to_qcolor(frame()));
        painter.drawRoundedRect(QRect(0, 0, w - 1, h - 1), (r + 1) / 2.0, (r + 1) / 2.0);
    }
}

void TMyButton::paint_simple_border(QPainter& painter, TColor l, TColor d) {
    const int b = border_width;
    // With a frame the bands start one pixel in, leaving the outer ring to the frame drawn last.
    const int o = border_frame ? 1 : 0;
    const int w = width() - o;
    const int h = height() - o;
    painter.fillRect(QRect(QPoint(o, o), QPoint(b - 1, h - 1)), to_qcolor(l));
    painter.fillRect(QRect(QPoint(o, o), QPoint(w - 1, b - 1)), to_qcolor(l));
    painter.fillRect(QRect(QPoint(w - b + 1, o), QPoint(w - 1, h - 1)), to_qcolor(d));
    painter.fillRect(QRect(QPoint(o, h - b + 1), QPoint(w - 1, h - 1)), to_qcolor(d));
    if (border_frame) {
        painter.setPen(to_qcolor(frame()));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(0, 0, width() - 1, height() - 1));
    }
}
