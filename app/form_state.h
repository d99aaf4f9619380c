#pragma once

// What every window of the program shares: its placement in the settings file, the titles and
// column widths of a string grid, the program's fonts and label looks, and the scaling of the
// design sizes (given at 120 pixels per inch) to the screen.

#include "app/ini_section.h"

#include <QStringList>

class QTableWidget;
class QWidget;

// Writes "top", "left", "width", "height" of the window's normal (restored) bounds, also while it
// is maximised or minimised, then "state": 0 normal, 1 minimised, 2 maximised.
void save_form_placement(const QWidget& window, IniSection& section);

// Reads the five values, each with the window's current one as default, and applies them; a
// maximised state takes effect when the window is shown.
void load_form_placement(QWidget& window, const IniSection& section);

// Makes one column per title and writes each title into the title row where it differs.
void set_grid_titles(QTableWidget& grid, const QStringList& titles);

// Sizes every column to its widest text (titles included) in the grid's font; with fill_last the
// last column takes the rest of the grid's width. Returns the total width of the columns sized.
int fit_grid_columns(QTableWidget& grid, bool fill_last);

// The program font ("Tahoma", else "Arial", chosen once for the whole run; none when neither is
// installed) for the window; "Lucida Console" 9 points for its edits and its untagged text panes;
// colour and weight for its labels by their "tag" property (1 green, 2 red, 3 navy, 4 bold,
// 5 green bold).
void apply_program_fonts(QWidget& window);

// A size of the window designs, given at 120 pixels per inch, on this screen.
int design_size(int pixels_at_120_dpi);
