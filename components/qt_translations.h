#pragma once

// Qt's own texts (the file and folder choosers, the standard buttons) in the programs' language, for
// the desktop program and the viewer alike.

class QCoreApplication;

// Installs Qt's Russian translation into application when the system has it; without it Qt's texts
// stay English.
void load_qt_translations(QCoreApplication& application);
