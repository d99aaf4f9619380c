#pragma once

// The end of the last run is signalled by the desktop's sound theme: its event sound "complete",
// played through libcanberra (which honours the desktop's sound settings). Where no sound can be
// played, the desktop's plain beep sounds; no sound at all is never an error.

void signal_completion();
