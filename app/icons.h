#pragma once

// The pictures of the tool buttons, the packed-file list and the tree: the desktop's icon theme
// where it has them, else the program's own drawings.

#include <QIcon>

enum class Picture { archive, package, copy, remove, extract, all_data, area, well };

QIcon icon(Picture picture);
