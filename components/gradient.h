#pragma once

#include "components/colors.h"

class QPainter;

enum TMyButtonGradientTypes { mbgtNone, mbgtVertical, mbgtHorizontal, mbgtDiagonal1, mbgtDiagonal2 };

// Fills left..right-1 × top..bottom-1 from color1 towards color2 in solid stripes: colour2 is
// approached at the bottom (vertical), the right (horizontal) or the upper right (diagonal).
// mbgtNone and mbgtDiagonal2 paint nothing.
void draw_gradient(QPainter& painter, TMyButtonGradientTypes kind, TColor color1, TColor color2, int left,
                   int top, int right, int bottom);
