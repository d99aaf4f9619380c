#pragma once

#include "components/gradient.h"
#include "components/my_win_base.h"

class QVBoxLayout;

enum TCaptionType { ctSimple, ctFrame, ctShadow };
enum TMyContainerType { mctSimple, mctRoundBorder, mctRoundCaption };

// A panel with a gradient caption bar and a border with rounded top corners. Children added to
// its layout fill the client area under the caption; caption and corner sizes are millimetres
// at the pixel density of the window the panel sits on.
class TMyContainer : public TMyWinBase {
    Q_OBJECT

public:
    explicit TMyContainer(QWidget* parent = nullptr);
    TMyContainer(const QString& caption, QWidget* parent);

    // The layout that places children in the client area.
    QVBoxLayout* content() const { return body; }

    int round_rect_radius() const { return radius_mm; }
    void set_round_rect_radius(int millimetres) { change(radius_mm, millimetres); }
    int border_width() const { return border; }
    void set_border_width(int pixels) { change(border, pixels); }
    int caption_height_mm() const { return caption_mm; }
    void set_caption_height(int millimetres) { change(caption_mm, millimetres); }
    TColor border_color() const { return border_colour; }
    void set_border_color(TColor color) { change(border_colour, color); }
    void set_caption_text_color(TColor color) { change(text_colour, color); }
    void set_caption_font_bold(bool bold) { change(font_bold, bold); }
    void set_alignment(TAlignment value) { change(alignment, value); }
    void set_caption_gradient_type(TMyButtonGradientTypes kind) { change(gradient, kind); }
    void set_caption_font_size(int points) { change(font_size, points); }
    void set_caption_color1(TColor color) { change(caption_colour1, color); }
    void set_caption_color2(TColor color) { change(caption_colour2, color); }
    void set_caption_type(TCaptionType value) { change(caption_type, value); }
    void set_caption_second_color(TColor color) { change(second_colour, color); }
    TMyContainerType type() const { return container_type; }
    void set_type(TMyContainerType value) { change(container_type, value); }
    void set_auto_caption_font(bool value) { change(auto_font, value); }

    // In pixels; 0 while the panel is not on a window.
    int caption_height() const;
    int corner_size() const;
    // Where aligned children go: the panel's contents rectangle.
    QRect client_area() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void property_changed() override;

private:
    void update_client_area();
    void paint_round_border(QPainter& painter);
    void paint_round_caption(QPainter& painter);
    void paint_caption(QPainter& painter, int top, int bottom);
    void paint_border(QPainter& painter, QRect outline);

    int radius_mm = 3;
    int border = 1;
    int caption_mm = 5;
    TColor border_colour = clWindowFrame;
    TColor text_colour = clWindowText;
    bool font_bold = true;
    TAlignment alignment = taLeftJustify;
    TMyButtonGradientTypes gradient = mbgtVertical;
    int font_size = 9;
    TColor caption_colour1 = clWindow;
    TColor caption_colour2 = clBtnFace;
    TCaptionType caption_type = ctShadow;
    TColor second_colour = clBtnFace;
    TMyContainerType container_type = mctRoundBorder;
    bool auto_font = true;
    QVBoxLayout* body;
};
