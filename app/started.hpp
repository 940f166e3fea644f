// Whether a console program was started as Explorer starts it (double-clicked,
// or given the files dropped on its icon) rather than from a console or a
// script, and the key it then waits for. One implementation per platform:
// started_linux.cpp and started_windows.cpp.
#pragma once

namespace langswap {

// True where the program is alone in its console: the one that Windows made
// for it, whose window goes when it ends, taking its text with it. Never on
// Linux, where a terminal outlives the programs it runs.
bool startedAlone();

// Waits for a key pressed in the program's console from now on (the keys
// pressed before would close its window unread); without a console (a
// script, the tests), for a byte of standard input, or its end.
void waitForKey();

}  // namespace langswap
