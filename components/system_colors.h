#pragma once

#include <QColor>

// The current value of system colour `index` (the low byte of a 0xFF0000nn colour value),
// taken from the application's palette; black for an index the desktop does not have.
QColor system_color(int index);
