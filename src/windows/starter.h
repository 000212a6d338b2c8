// Who started tovra.exe: told from the program file of the process that
// started it.
#ifndef TOVRA_STARTER_H
#define TOVRA_STARTER_H

namespace tovra {

// True where a window program started this one (Explorer, another shell,
// a launcher), or its starter is gone (a launcher that started it and
// left): then no one waits on it and a person may be reading its window.
// False where a console program started it (cmd's start, start /wait in a
// batch file, which waits on it), and where that cannot be told.
bool started_by_a_window_program();

} // namespace tovra

#endif
