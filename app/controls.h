#pragma once

// The controls the windows are built of, named in one place: the program's own owner-drawn
// containers with a caption bar, the line, the buttons and the grid.

#include "components/my_button.h"
#include "components/my_container.h"
#include "components/my_grid.h"
#include "components/my_rectangle.h"

#include <QVBoxLayout>

using Container = TMyContainer;
using Button = TMyButton;
using StringGrid = TMyGrid;

// A captioned panel of the main window: top corners rounded by 1 mm, the border in the
// button-shadow colour and the client area in `color`.
Container* make_container(const QString& caption, TColor color, QWidget* parent);

// A line one pixel high in the window-frame colour (under the file grid).
TMyRectangle* make_line(QWidget* parent);
