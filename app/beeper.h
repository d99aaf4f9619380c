#pragma once

// The end of the last run is signalled by five double beeps: each a 400 Hz tone of 50 ms followed
// by a 1000 Hz tone of 50 ms. They play through the default audio output when there is one, else
// the desktop's own beep sounds; no sound at all is never an error.

void five_double_beeps();
