#pragma once

// Opening a file of a well with the desktop's programs.

#include "app/file_commands.h"

#include <string>

// Picks the program for the file by its opener and starts it on the file, not waiting for it: the
// desktop's text editor, or the program the desktop associates with the file's type. Realtime files
// whose type the desktop does not know (the program is not installed) go to the viewer
// "talvex2-view" beside this program when it is there. A program that cannot be started gives no
// message.
void open_with_desktop(const std::string& path, FileOpener opener);
