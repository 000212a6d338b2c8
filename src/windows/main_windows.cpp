// The Windows entry. The arguments arrive as UTF-16 (wmain), so a path
// outside the ANSI code page survives; the repair procedure gets them as
// UTF-8, which the Windows platform layer turns back into UTF-16.
#include "refused_name.h"
#include "repair.h"

#include <windows.h>

#include <cstdlib>

// mingw-w64's start-up expands wildcard arguments only when asked to:
// one match names that file, several give several arguments.
extern "C" {
int _dowildcard = -1;

// The C runtime's own parser of the command line, which the start-up calls
// before wmain; called again without wildcards, it gives the words as typed.
int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expand_wildcards, int* new_mode);
}

namespace {

char empty[] = "";

// An unpaired surrogate has no UTF-8 form.
bool carried_unchanged(const wchar_t* wide)
{
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr) > 0;
}

// The argument in UTF-8, with U+FFFD for what has no UTF-8 form. "" where
// no memory is left: a path that cannot be opened, so the run still ends
// in a failure, never a repair.
char* to_utf8(const wchar_t* wide)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    char* narrow = size > 0 ? static_cast<char*>(std::malloc(static_cast<std::size_t>(size))) : nullptr;
    if (narrow == nullptr)
        return empty;
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, narrow, size, nullptr, nullptr);
    return narrow;
}

// The words as UTF-8, in memory left to the process's end to free; nullptr
// where memory is short.
char** to_utf8(int argc, wchar_t* argv[])
{
    char** narrow = static_cast<char**>(std::calloc(static_cast<std::size_t>(argc) + 1, sizeof(char*)));
    if (narrow != nullptr) {
        for (int i = 0; i < argc; ++i)
            narrow[i] = to_utf8(argv[i]);
    }
    return narrow;
}

// A help word must reach the repair procedure as typed: /? and -? are
// wildcards too, and would otherwise name whatever file they match. Only a
// lone argument matters: expansion never makes fewer words, and more than
// one gives the usage message whatever they are.
void keep_help_word_as_typed(int argc, char* argv[])
{
    if (argc != 2)
        return;
    int typed_count = 0;
    wchar_t** typed = nullptr;
    wchar_t** env = nullptr;
    int new_mode = 0;
    if (__wgetmainargs(&typed_count, &typed, &env, 0, &new_mode) < 0 || typed_count != 2)
        return;
    char* word = to_utf8(typed[1]);
    if (tovra::is_help_word(word))
        argv[1] = word;
}

// Asked only in a console of its own, so user32 is loaded then and not at
// every start. A console with no window, or a hidden one (wine's console
// in a Unix terminal), has no one to answer.
bool window_is_visible(HWND window)
{
    if (window == nullptr)
        return false;
    const HMODULE user32 = LoadLibraryW(L"user32.dll");
    if (user32 == nullptr)
        return false;
    using is_window_visible_fn = BOOL(WINAPI*)(HWND);
    const auto is_window_visible = reinterpret_cast<is_window_visible_fn>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "IsWindowVisible")));
    return is_window_visible != nullptr && is_window_visible(window);
}

// Explorer starts a console program, dropped-on or double-clicked, in a
// console of its own that closes when the program ends. Asked at start,
// before anyone else could attach to that console.
bool in_a_console_of_its_own()
{
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) != 1)
        return false; // cmd, PowerShell, a batch file or another program shares it
    DWORD mode;
    if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode))
        return false; // the message goes to a file or a pipe
    STARTUPINFOW startup;
    GetStartupInfoW(&startup);
    if ((startup.dwFlags & STARTF_USESHOWWINDOW) != 0 && startup.wShowWindow == SW_HIDE)
        return false; // started hidden: no one would see the prompt
    return window_is_visible(GetConsoleWindow());
}

bool is_modifier(WORD key)
{
    return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_LWIN || key == VK_RWIN
        || key == VK_CAPITAL || key == VK_NUMLOCK || key == VK_SCROLL;
}

// Long enough to read the outcome at leisure; a console no one looks at
// lets its process go in the end.
constexpr DWORD longest_wait_ms = 10 * 60 * 1000;

// Keeps the window, and the message in it, until a key is pressed.
void hold_the_window()
{
    const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE) {
        static const wchar_t prompt[] = L"\r\nPress any key to close this window.";
        DWORD written;
        WriteConsoleW(out, prompt, static_cast<DWORD>(sizeof prompt / sizeof prompt[0] - 1), &written, nullptr);
        // Keys pressed before the prompt was shown do not answer it.
        FlushConsoleInputBuffer(in);
        const ULONGLONG deadline = GetTickCount64() + longest_wait_ms;
        for (ULONGLONG now = GetTickCount64(); now < deadline; now = GetTickCount64()) {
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

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    const bool own_console = in_a_console_of_its_own();
    // The expanded words are converted first: asking the runtime for the
    // typed ones may reuse what holds these.
    char** narrow = to_utf8(argc, argv);
    int status;
    if (narrow == nullptr) {
        char* fallback[] = {empty, empty, nullptr};
        status = tovra::repair(argc < 2 ? argc : 2, fallback);
    } else {
        // Only a lone argument is ever opened. Shown with U+FFFD, it must
        // not open or create the file that that name would be.
        if (argc == 2 && !carried_unchanged(argv[1]))
            tovra::refuse_to_open(narrow[1]);
        keep_help_word_as_typed(argc, narrow);
        status = tovra::repair(argc, narrow);
    }
    if (own_console)
        hold_the_window();
    return status;
}
