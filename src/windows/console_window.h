// Whether tovra.exe's console window must stay once the run is over.
#ifndef TOVRA_CONSOLE_WINDOW_H
#define TOVRA_CONSOLE_WINDOW_H

namespace tovra {

// Explorer starts a console program, dropped-on or double-clicked, in a
// console of its own that closes when the program ends; the window must
// then stay for the message to be read. Asked at start, before anyone else
// could attach to that console, the cheap questions first.
bool started_as_explorer_does();

} // namespace tovra

#endif
