#pragma once

#include "components/colors.h"

#include <QWidget>

// A painted rectangle with optional border bands; as a separator line it keeps a fixed height
// (or width) whatever its layout asks for.
class TMyRectangle : public QWidget {
    Q_OBJECT

public:
    explicit TMyRectangle(QWidget* parent = nullptr);

    void set_color(TColor value);
    void set_border_width(int pixels);
    void set_border_color(TColor value);
    // A size above 0 is kept at every layout and resize; -1 frees it again.
    void set_fixed_width(int pixels);
    void set_fixed_height(int pixels);
    void set_color_light(int delta);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TColor color = clBtnFace;
    int border_width = 0;
    TColor border_color = clBtnShadow;
    int color_light = 0;
};
