#pragma once
// Colour values as the windows of the program store them, and the shades the owner-drawn
// controls compute from them.

#include <cstdint>

class QColor;

// 0x00BBGGRR for a plain colour (red in the low byte), 0xFF0000nn for system colour nn,
// clNone for no colour.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clGray = 0x808080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clNone = 0x1FFFFFFF;

constexpr TColor clScrollBar = 0xFF000000;
constexpr TColor clActiveCaption = 0xFF000002;
constexpr TColor clWindow = 0xFF000005;
constexpr TColor clWindowFrame = 0xFF000006;
constexpr TColor clWindowText = 0xFF000008;
constexpr TColor clHighlight = 0xFF00000D;
constexpr TColor clHighlightText = 0xFF00000E;
constexpr TColor clBtnFace = 0xFF00000F;
constexpr TColor clBtnShadow = 0xFF000010;
constexpr TColor clBtnText = 0xFF000012;

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const Rgb&) const = default;
};

constexpr bool is_system_color(TColor color) {
    return (color & 0xFF000000u) == 0xFF000000u;
}

// A system colour becomes its current value from the application's palette; a plain colour
// stays as it is.
TColor color_to_rgb(TColor color);
QColor to_qcolor(TColor color);
TColor from_qcolor(const QColor& color);

constexpr TColor make_color(Rgb rgb) {
    return TColor(rgb.red) | TColor(rgb.green) << 8 | TColor(rgb.blue) << 16;
}

Rgb calc_rgb(TColor color);
// Black on a light colour, white on a dark one.
TColor get_inv_color(TColor color);
// delta 0 gives the colour back untouched, even a system colour.
TColor transform_color_light(TColor color, int delta);
TColor get_grad_color(int pos, int span, TColor color1, TColor color2);
// A shade lighter (darker) by delta, tinted by hue; a black hue tints nothing.
TColor get_light_color(TColor color, int delta, TColor hue);
TColor get_dark_color(TColor color, int delta, TColor hue);
