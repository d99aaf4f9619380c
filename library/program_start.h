#pragma once

// What every program of the system does first, whoever started it and under which locale.

namespace lib {

// Opens /dev/null on those of the descriptors 0, 1 and 2 that are closed, so that no file the
// program opens later takes one of them (its report would go into that file). Call first in main,
// before anything opens a file.
void open_standard_descriptors();

// The locale every program runs under: the user's, from the environment (the user's collation sorts
// the names the user sees), except that numbers are read and written as under "C" and characters are
// UTF-8 even where the environment names no UTF-8 locale (libarchive drops the names it cannot
// convert to the locale's encoding). Call once at start, after QApplication is made in the Qt
// programs (it sets the locale from the environment too).
void use_user_locale();

} // namespace lib
