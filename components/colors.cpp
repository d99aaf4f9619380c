/*
 * Converts between TColor, Rgb and QColor, and derives shades from them. calc_rgb is the common
 * path: it resolves system colours through the palette before splitting the channels. That lets
 * every shade function work on concrete RGB and clamp its results to 0..255.
 */
#include "components/colors.h"

#include "components/system_colors.h"

#include <QColor>
#include <algorithm>

namespace {

int clamp_channel(int value) {
    return std::clamp(value, 0, 255);
}

TColor clamped(int red, int green, int blue) {
    return make_color({clamp_channel(red), clamp_channel(green), clamp_channel(blue)});
}

// The hue adds a sixteenth of each of its channels minus a sixteenth of its channel mean, so a
// grey or black hue shifts nothing. Example: hue red 255 gives grey 5, so red moves by +15-5 =
// +10, while green and blue move by -5.
TColor shade(TColor color, int delta, TColor hue) {
    const Rgb c = calc_rgb(color);
    const Rgb h = calc_rgb(hue);
    const int grey = (h.red + h.green + h.blue) / 48;
    return clamped(c.red + delta + h.red / 16 - grey, c.green + delta + h.green / 16 - grey,
                   c.blue + delta + h.blue / 16 - grey);
}

} // namespace

TColor color_to_rgb(TColor color) {
    // A plain colour keeps only its low 24 bits, and a system colour's low byte selects the
    // palette entry.
    if (!is_system_color(color))
        return color & 0xFFFFFF;
    return from_qcolor(system_color(int(color & 0xFF)));
}

QColor to_qcolor(TColor color) {
    const Rgb rgb = calc_rgb(color);
    return QColor(rgb.red, rgb.green, rgb.blue);
}

TColor from_qcolor(const QColor& color) {
    return make_color({color.red(), color.green(), color.blue()});
}

Rgb calc_rgb(TColor color) {
    const TColor rgb = color_to_rgb(color);
    // The channels are unpacked from the low byte upwards, matching make_color.
    return {int(rgb & 0xFF), int(rgb >> 8 & 0xFF), int(rgb >> 16 & 0xFF)};
}

TColor get_inv_color(TColor color) {
    const Rgb c = calc_rgb(color);
    // 0.3 red + 0.5 green + 0.2 blue >= 120, in tenths so that no rounding decides the border.
    return 3 * c.red + 5 * c.green + 2 * c.blue >= 1200 ? clBlack : clWhite;
}

TColor transform_color_light(TColor color, int delta) {
    if (delta == 0)
        return color;
    const Rgb c = calc_rgb(color);
    return clamped(c.red + delta, c.green + delta, c.blue + delta);
}

TColor get_grad_color(int pos, int span, TColor color1, TColor color2) {
    const Rgb a = calc_rgb(color1);
    if (span == 0)
        return make_color(a);
    const Rgb b = calc_rgb(color2);
    // Integer steps truncate toward zero. Example: pos 5, span 10, red 0 to 200 gives 100. A pos
    // outside 0..span extrapolates, and the result is clamped.
    return clamped(a.red + pos * (b.red - a.red) / span, a.green + pos * (b.green - a.green) / span,
                   a.blue + pos * (b.blue - a.blue) / span);
}

TColor get_light_color(TColor color, int delta, TColor hue) {
    return shade(color, delta, hue);
}

TColor get_dark_color(TColor color, int delta, TColor hue) {
    return shade(color, -delta, hue);
}
