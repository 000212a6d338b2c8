// The wait that keeps a console window of tovra.exe's own open.
#ifndef TOVRA_WINDOW_WAIT_H
#define TOVRA_WINDOW_WAIT_H

namespace tovra {

// Keeps the window, and the message in it, until a key is pressed. Under
// a usage message, which a player who double-clicked the program or
// dropped several saves on it cannot act on, a line that says what to do.
void hold_the_window(bool after_usage);

} // namespace tovra

#endif
