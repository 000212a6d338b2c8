// The Windows entry. The arguments arrive as UTF-16 (wmain), so a path
// outside the ANSI code page survives; the repair procedure gets them as
// UTF-8, which the Windows platform layer turns back into UTF-16.
#include "command_line.h"
#include "console_window.h"
#include "window_wait.h"

// The words as typed: mingw-w64's start-up would expand wildcards by the C
// runtime's rules, which match hidden and system files too, and would make
// a file named -x or /V out of a pattern look like a help word or a switch.
// tovra.exe expands the one word itself, as cmd's dir lists names.
extern "C" {
int _dowildcard = 0;
}

int wmain(int argc, wchar_t* argv[])
{
    const bool hold = tovra::started_as_explorer_does();
    bool usage = false;
    const int status = tovra::repair_command_line(argc, argv, usage);
    if (hold)
        tovra::hold_the_window(usage);
    return status;
}
