#pragma once

// What every program of the system does first, whoever started it and under which locale.

namespace lib {

// Opens /dev/null on those of the descriptors 0, 1 and 2 that are closed, so that no file the
// program opens later takes one of them (its report would go into that file). Call first in main,
// before anything opens a file.
void open_standard_descriptors();

// Numbers are read and written the same way under every locale: the numeric locale becomes "C".
// The other categories stay as they are (the user's collation sorts the names the user sees). Call
// once the locale is set from the environment (QApplication does that when it is made).
void use_plain_numbers();

} // namespace lib
