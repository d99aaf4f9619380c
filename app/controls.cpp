/*
 * Small factories that give the main window's captioned panels and its one-pixel separator line a
 * shared look, using the components' setters.
 */
#include "app/controls.h"

Container* make_container(const QString& caption, TColor color, QWidget* parent) {
    auto* container = new Container(caption, parent);
    container->set_round_rect_radius(1);
    container->set_border_color(clBtnShadow);
    container->set_color(color);
    return container;
}

TMyRectangle* make_line(QWidget* parent) {
    auto* line = new TMyRectangle(parent);
    line->set_color(clWindowFrame);
    line->set_fixed_height(1);
    return line;
}
