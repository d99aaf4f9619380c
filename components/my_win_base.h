#pragma once

#include "components/colors.h"

#include <QWidget>

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// Design sizes in millimetres, in pixels of a window of `ppi` pixels per inch (truncated).
int millimetres_to_pixels(int ppi, int millimetres);

// The base of the owner-drawn controls: a tint for their computed shades, a caption and a
// background colour in the program's colour values.
class TMyWinBase : public QWidget {
    Q_OBJECT

public:
    explicit TMyWinBase(QWidget* parent = nullptr, TColor color = clBtnFace);

    TColor color_hue() const { return hue; }
    void set_color_hue(TColor value);
    const QString& caption() const { return text; }
    void set_caption(const QString& value);
    TColor color() const { return background; }
    void set_color(TColor value);

    // The nearest enclosing window, or none while the control is not placed on one.
    QWidget* owning_form() const;
    // Pixel density of the owning window; 0 without one.
    int pixels_per_inch() const;

protected:
    // Repaints when the value changed; for the property setters of the derived controls.
    template <typename T> void change(T& field, const T& value) {
        if (field == value)
            return;
        field = value;
        property_changed();
    }
    virtual void property_changed() { update(); }
    // The colour the parent shows around this control.
    TColor parent_color() const;

private:
    TColor hue = 0;
    QString text;
    TColor background;
};
