// The whole run on tovra.exe's command line, as typed.
#ifndef TOVRA_COMMAND_LINE_H
#define TOVRA_COMMAND_LINE_H

namespace tovra {

// Repairs the one save the words name; returns the status. usage tells
// whether the run ended in the usage message.
int repair_command_line(int argc, wchar_t* argv[], bool& usage);

} // namespace tovra

#endif
