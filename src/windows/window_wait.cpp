/*
 * Prompts on the console and blocks until a key goes down, the wait or read fails, or ten minutes
 * have passed. It opens the console's input and output by name, so redirected standard streams do
 * not matter, and skips prompt and wait where either cannot be opened. Whichever handles did open
 * are closed at the end.
 */
#include "window_wait.h"

#include <windows.h>

#include <cstddef>

namespace tovra {
namespace {

bool is_modifier(WORD key)
{
    // Each of these sends a key-down event of its own, so without this test Alt+Tab would end the
    // wait.
    return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_LWIN || key == VK_RWIN
        || key == VK_CAPITAL || key == VK_NUMLOCK || key == VK_SCROLL;
}

// Long enough to read the outcome at leisure; a console no one looks at
// lets its process go in the end.
constexpr DWORD longest_wait_ms = 10 * 60 * 1000;

template <std::size_t n>
void show(HANDLE out, const wchar_t (&text)[n])
{
    DWORD written;
    // n counts the array's terminating null, which is not text to show.
    WriteConsoleW(out, text, static_cast<DWORD>(n - 1), &written, nullptr);
}

} // namespace

void hold_the_window(bool after_usage)
{
    const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE) {
        if (after_usage)
            show(out, L"Drop one save file onto tovra.exe to repair it.\r\n");
        show(out, L"\r\nPress any key to close this window.");
        // Keys pressed before the prompt was shown do not answer it.
        FlushConsoleInputBuffer(in);
        const ULONGLONG deadline = GetTickCount64() + longest_wait_ms;
        for (ULONGLONG now = GetTickCount64(); now < deadline; now = GetTickCount64()) {
            // Other input events, such as a key's release, signal the handle too, so each pass
            // waits only for the time left; now < deadline keeps the subtraction from wrapping.
            if (WaitForSingleObject(in, static_cast<DWORD>(deadline - now)) != WAIT_OBJECT_0)
                break;
            INPUT_RECORD record;
            DWORD count = 0;
            if (!ReadConsoleInputW(in, &record, 1, &count))
                break;
            if (count == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown
                && !is_modifier(record.Event.KeyEvent.wVirtualKeyCode))
                break;
        }
    }
    if (in != INVALID_HANDLE_VALUE)
        CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
}

} // namespace tovra
