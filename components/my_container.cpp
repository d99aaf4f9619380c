/*
 * Paints a panel in one of three styles and keeps its contents margins matched to the style, so
 * children in the zero-margin layout land below the caption and inside the border. Caption height
 * and corner size are converted from millimetres through the pixel density, so the margins are
 * recomputed on reparenting, on show, on screen changes and on property changes. The round styles
 * clip the caption gradient to a rounded outline and fill the corners outside it with the parent's
 * colour.
 */
#include "components/my_container.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QPainterPath rounded(QRect rect, int ellipse) {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), ellipse / 2.0, ellipse / 2.0);
    return path;
}

} // namespace

TMyContainer::TMyContainer(QWidget* parent) : TMyWinBase(parent, clBtnFace) {
    resize(100, 100);
    body = new QVBoxLayout(this);
    // The layout adds no margins of its own; only the contents margins set in update_client_area
    // decide the client area.
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    update_client_area();
}

TMyContainer::TMyContainer(const QString& caption, QWidget* parent) : TMyContainer(parent) {
    set_caption(caption);
}

int TMyContainer::caption_height() const {
    return std::max(0, millimetres_to_pixels(pixels_per_inch(), caption_mm));
}

int TMyContainer::corner_size() const {
    if (radius_mm <= 0)
        return 0;
    // ppi × mm / 50.8, truncated, which is half the radius in pixels. Example: 96 ppi and 3 mm
    // give 2880 / 508 = 5.
    return pixels_per_inch() * radius_mm * 10 / 508;
}

QRect TMyContainer::client_area() const {
    return contentsRect();
}

void TMyContainer::update_client_area() {
    const int c = caption_height();
    const int b = border;
    switch (container_type) {
    case mctSimple:
        setContentsMargins(b, c + b, b, b);
        break;
    case mctRoundBorder:
        // The round border also draws a separator under the caption, so the top margin holds two
        // border widths.
        setContentsMargins(b, c + 2 * b, b, b);
        break;
    case mctRoundCaption:
        setContentsMargins(0, c, 0, 0);
        break;
    }
}

void TMyContainer::property_changed() {
    // Border width, caption height and type all move the margins, so they are recomputed before
    // the repaint.
    update_client_area();
    update();
}

bool TMyContainer::event(QEvent* event) {
    // The caption's size in pixels follows the window the panel is on.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show ||
        event->type() == QEvent::ScreenChangeInternal)
        update_client_area();
    return TMyWinBase::event(event);
}

void TMyContainer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), to_qcolor(color()));
    switch (container_type) {
    case mctSimple:
        paint_caption(painter, border, border + caption_height());
        break;
    case mctRoundBorder:
        paint_round_border(painter);
        break;
    case mctRoundCaption:
        paint_round_caption(painter);
        break;
    }
}

void TMyContainer::paint_round_border(QPainter& painter) {
    const int w = width();
    const int h = height();
    const int a = corner_size();
    const int b = border;
    const int c = caption_height();
    const QColor around = to_qcolor(parent_color());
    // The square corners outside the rounded top take the parent's colour.
    painter.fillRect(QRect(0, 0, a / 2 + 1, a / 2 + 1), around);
    painter.fillRect(QRect(w - a / 2 - 1, 0, a / 2 + 1, a / 2 + 1), around);
    painter.save();
    if (radius_mm != 0 && a > 1)
        painter.setClipPath(rounded(QRect(0, 0, w, h), a - 1));
    paint_caption(painter, b, b + c);
    painter.restore();
    if (b == 0)
        return;
    paint_border(painter, rect());
    // The separator is b pixels high and starts at c + 1 − (b − 1) / 2: b = 1 puts it on row c +
    // 1, and b = 3 covers rows c to c + 2.
    painter.fillRect(QRect(0, c + 1 - (b - 1) / 2, w, b), to_qcolor(border_colour));
    // The bottom corners stay square.
    painter.fillRect(QRect(0, h - a, a, a), around);
    painter.fillRect(QRect(w - a, h - a, a, a), around);
    const QColor edge = to_qcolor(border_colour);
    // One-pixel lines along the left, bottom and right edges redraw the border through those
    // squares.
    painter.fillRect(QRect(0, h - a, 1, a), edge);
    painter.fillRect(QRect(0, h - 1, a, 1), edge);
    painter.fillRect(QRect(w - 1, h - a, 1, a), edge);
    painter.fillRect(QRect(w - a, h - 1, a, 1), edge);
}

void TMyContainer::paint_round_caption(QPainter& painter) {
    const int w = width();
    const int a = corner_size();
    const int c = caption_height();
    const QColor around = to_qcolor(parent_color());
    // The whole strip starts in the parent's colour so the corners outside the rounded caption
    // match the surroundings.
    painter.fillRect(QRect(0, 0, w, c), around);
    painter.save();
    if (radius_mm != 0 && a > 1)
        painter.setClipPath(rounded(QRect(0, 0, w, c), a - 1));
    paint_caption(painter, border, c - border);
    painter.restore();
    if (border > 0)
        paint_border(painter, QRect(0, 0, w, c));
}

void TMyContainer::paint_caption(QPainter& painter, int top, int bottom) {
    const int w = width();
    const int b = border;
    draw_gradient(painter, gradient, get_light_color(caption_colour1, 0, color_hue()),
                  get_light_color(caption_colour2, 0, color_hue()), b, top, w - b, bottom);
    QFont caption_font = font();
    // With auto_font the widget's own point size stays; boldness is applied either way.
    if (!auto_font)
        caption_font.setPointSize(font_size);
    caption_font.setBold(font_bold);
    painter.setFont(caption_font);
    const QFontMetrics metrics(caption_font);
    const int tw = metrics.horizontalAdvance(caption());
    const int th = metrics.height();
    const int x = alignment == taLeftJustify ? b + 1 : alignment == taCenter ? (w - tw) / 2 : w - b - 1 - tw;
    // The text's height is centred between top and bottom, and the ascent turns that into a
    // baseline. Example: top 1, bottom 20 and a 15-pixel font put the text box at row 3.
    const int y = (top + bottom - th) / 2 + metrics.ascent();
    painter.setPen(to_qcolor(second_colour));
    // ctShadow draws second_colour one pixel down and right, and ctFrame draws it at the eight
    // surrounding offsets; the main text goes on top.
    if (caption_type == ctShadow)
        painter.drawText(x + 1, y + 1, caption());
    if (caption_type == ctFrame)
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (dx != 0 || dy != 0)
                    painter.drawText(x + dx, y + dy, caption());
    painter.setPen(to_qcolor(text_colour));
    painter.drawText(x, y, caption());
}

// A band of the border's width just inside `outline`, its corners rounded by the corner size.
void TMyContainer::paint_border(QPainter& painter, QRect outline) {
    const int a = corner_size();
    const int b = border;
    const QRect inner = outline.adjusted(b, b, -b, -b);
    // Odd-even filling leaves only the ring between the two outlines; the inner corner diameter
    // shrinks by two border widths but not below zero.
    QPainterPath band = rounded(outline, a);
    band.addPath(rounded(inner, std::max(0, a - 2 * b)));
    band.setFillRule(Qt::OddEvenFill);
    painter.fillPath(band, to_qcolor(border_colour));
}
