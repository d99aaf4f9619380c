/*
 * Paints a filled rectangle in its colour, lightened by color_light through transform_color_light,
 * and, when border_width is not 0, four bands of border_color along its edges. Each colour or
 * width setter stores its value and schedules a repaint; the two fixed-size setters pin the
 * widget's size limits instead.
 */
#include "components/my_rectangle.h"

#include <QPaintEvent>
#include <QPainter>

TMyRectangle::TMyRectangle(QWidget* parent) : QWidget(parent) {}

void TMyRectangle::set_color(TColor value) {
    color = value;
    update();
}

void TMyRectangle::set_border_width(int pixels) {
    border_width = pixels;
    update();
}

void TMyRectangle::set_border_color(TColor value) {
    border_color = value;
    update();
}

void TMyRectangle::set_color_light(int delta) {
    color_light = delta;
    update();
}

// Held by the size constraints, so no layout or resize can stretch the line between paints.
void TMyRectangle::set_fixed_width(int pixels) {
    // Zero or a negative size lifts both limits: minimum 0 and maximum QWIDGETSIZE_MAX give the
    // layout free sizing again.
    setMinimumWidth(pixels > 0 ? pixels : 0);
    setMaximumWidth(pixels > 0 ? pixels : QWIDGETSIZE_MAX);
}

void TMyRectangle::set_fixed_height(int pixels) {
    setMinimumHeight(pixels > 0 ? pixels : 0);
    setMaximumHeight(pixels > 0 ? pixels : QWIDGETSIZE_MAX);
}

void TMyRectangle::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Fills only the region the event asks to repaint; the bands below are drawn whole each time.
    painter.fillRect(event->rect(), to_qcolor(transform_color_light(color, color_light)));
    const int w = border_width;
    if (w == 0)
        return;
    const QColor band = to_qcolor(border_color);
    // Left, top, right and bottom bands, each w pixels thick, overlap at the corners; with w 2 on
    // a 100 by 10 widget the right band starts at x 98.
    painter.fillRect(QRect(0, 0, w, height()), band);
    painter.fillRect(QRect(0, 0, width(), w), band);
    painter.fillRect(QRect(width() - w, 0, w, height()), band);
    painter.fillRect(QRect(0, height() - w, width(), w), band);
}
