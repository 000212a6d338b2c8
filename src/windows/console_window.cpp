#include "console_window.h"

#include "starter.h"

#include <windows.h>

namespace tovra {
namespace {

// user32 is loaded only where a console of its own makes the window matter,
// not at every start.
FARPROC user32_function(const char* name)
{
    const HMODULE user32 = LoadLibraryW(L"user32.dll");
    return user32 != nullptr ? GetProcAddress(user32, name) : nullptr;
}

using window_test = BOOL(WINAPI*)(HWND);

bool window_says(const char* test, HWND window)
{
    const auto function = reinterpret_cast<window_test>(reinterpret_cast<void (*)()>(user32_function(test)));
    return function != nullptr && function(window);
}

// Shown, and neither hidden nor minimized, as asked by whoever started it
// (a minimized shortcut, start /min, wine's console in a Unix terminal) or
// as it is now. A window no one looks at has no one to answer.
bool window_is_in_sight()
{
    STARTUPINFOW startup;
    GetStartupInfoW(&startup);
    if ((startup.dwFlags & STARTF_USESHOWWINDOW) != 0) {
        switch (startup.wShowWindow) {
        case SW_HIDE:
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
        case SW_FORCEMINIMIZE:
            return false;
        default:
            break;
        }
    }
    const HWND window = GetConsoleWindow();
    return window != nullptr && window_says("IsWindowVisible", window) && !window_says("IsIconic", window);
}

} // namespace

bool started_as_explorer_does()
{
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) != 1)
        return false; // cmd, PowerShell, a batch file or another program shares it
    DWORD mode;
    if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode))
        return false; // the message goes to a file or a pipe
    return window_is_in_sight() && started_by_a_window_program();
}

} // namespace tovra
