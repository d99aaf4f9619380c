/*
 * Fills a rectangle with a two-colour gradient, and draw_gradient picks the direction. Vertical
 * and horizontal bands are filled in stripes 2 or 4 pixels wide, each coloured by get_grad_color
 * at the stripe's start coordinate. The diagonal kind draws slanted quadrilaterals 4 pixels wide,
 * clipped to the rectangle, on a saved and restored painter state.
 */
#include "components/gradient.h"

#include <QPainter>
#include <QPolygon>
#include <algorithm>

namespace {

// Stripes are the position's colour over their whole extent; positions are absolute
// coordinates, so a band that does not start at 0 begins part of the way to colour2.
void vertical(QPainter& painter, TColor color1, TColor color2, int left, int top, int right, int bottom) {
    const int span = bottom - top;
    // Bands under 60 pixels high use 2-pixel stripes for finer steps. The last stripe is cut at
    // bottom.
    const int step = span < 60 ? 2 : 4;
    for (int y = top; y < bottom; y += step)
        painter.fillRect(QRect(QPoint(left, y), QPoint(right - 1, std::min(y + step, bottom) - 1)),
                         to_qcolor(get_grad_color(y, span, color1, color2)));
}

void horizontal(QPainter& painter, TColor color1, TColor color2, int left, int top, int right, int bottom) {
    const int span = right - left;
    // Same as vertical, with the finer stripes for bands narrower than 160 pixels.
    const int step = span < 160 ? 2 : 4;
    for (int x = left; x < right; x += step)
        painter.fillRect(QRect(QPoint(x, top), QPoint(std::min(x + step, right) - 1, bottom - 1)),
                         to_qcolor(get_grad_color(x, span, color1, color2)));
}

void diagonal(QPainter& painter, TColor color1, TColor color2, int left, int top, int right, int bottom) {
    const int w = right - left;
    // save and restore keep the pen, brush, antialiasing and clip changes from reaching the
    // caller's painter.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), Qt::IntersectClip);
    // Each strip leans w to the right at the top, so starting w left of the rectangle covers its
    // lower-left corner.
    for (int x = left - w; x < right; x += 4) {
        const int x2 = std::min(x + 4, right);
        // Example: left 0 and right 90 give w 90, so the strip at x 0 takes position 60 of span
        // 120, half way from color1 to color2.
        painter.setBrush(to_qcolor(get_grad_color(x + w * 2 / 3, right + w / 3, color1, color2)));
        const QPoint corners[] = {{x, bottom}, {x2, bottom}, {x2 + w, top}, {x + w, top}};
        painter.drawPolygon(corners, 4);
    }
    painter.restore();
}

} // namespace

void draw_gradient(QPainter& painter, TMyButtonGradientTypes kind, TColor color1, TColor color2, int left,
                   int top, int right, int bottom) {
    switch (kind) {
    case mbgtVertical:
        vertical(painter, color1, color2, left, top, right, bottom);
        break;
    case mbgtHorizontal:
        horizontal(painter, color1, color2, left, top, right, bottom);
        break;
    case mbgtDiagonal1:
        diagonal(painter, color1, color2, left, top, right, bottom);
        break;
    // These kinds leave the area untouched.
    case mbgtNone:
    case mbgtDiagonal2:
        break;
    }
}
