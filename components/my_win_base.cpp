/*
 * Holds the properties the owner-drawn controls share, each setter going through change so that
 * only a real change calls property_changed, and finds the enclosing window and the colour around
 * a control by walking its parents.
 */
#include "components/my_win_base.h"

int millimetres_to_pixels(int ppi, int millimetres) {
    // Multiplies before dividing to keep precision: 96 ppi and 10 mm give 96*10*10/254 = 37, the
    // 37.8 truncated.
    return ppi * millimetres * 10 / 254;
}

TMyWinBase::TMyWinBase(QWidget* parent, TColor color) : QWidget(parent), background(color) {}

void TMyWinBase::set_color_hue(TColor value) {
    change(hue, value);
}
void TMyWinBase::set_caption(const QString& value) {
    change(text, value);
}
void TMyWinBase::set_color(TColor value) {
    change(background, value);
}

QWidget* TMyWinBase::owning_form() const {
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget())
        if (widget->isWindow())
            return widget;
    return nullptr;
}

int TMyWinBase::pixels_per_inch() const {
    const QWidget* form = owning_form();
    return form ? form->logicalDpiY() : 0;
}

TColor TMyWinBase::parent_color() const {
    const QWidget* parent = parentWidget();
    if (!parent)
        return clBtnFace;
    // A parent of this kind gives its own colour value through color_to_rgb; any other widget
    // gives its palette's background colour.
    if (const auto* own = qobject_cast<const TMyWinBase*>(parent))
        return color_to_rgb(own->color());
    return from_qcolor(parent->palette().color(parent->backgroundRole()));
}
