// The Windows entry. The arguments arrive as UTF-16 (wmain), so a path
// outside the ANSI code page survives; the repair procedure gets them as
// UTF-8, which the Windows platform layer turns back into UTF-16.
#include "repair.h"

#include <windows.h>

#include <tlhelp32.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cwchar>

// The words as typed: mingw-w64's start-up would expand wildcards by the C
// runtime's rules, which match hidden and system files too, and would make
// a file named -x or /V out of a pattern look like a help word or a switch.
// tovra.exe expands the one word itself, as DOS does.
extern "C" {
int _dowildcard = 0;
}

namespace {

char empty[] = "";

// An unpaired surrogate has no UTF-8 form.
bool carried_unchanged(const wchar_t* wide)
{
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr) > 0;
}

// The word in UTF-8, with U+FFFD for what has no UTF-8 form, in memory left
// to the process's end to free. "" where no memory is left: a path that
// cannot be opened, so the run still ends in a failure, never a repair.
char* to_utf8(const wchar_t* wide)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    char* narrow = size > 0 ? static_cast<char*>(std::malloc(static_cast<std::size_t>(size))) : nullptr;
    if (narrow == nullptr)
        return empty;
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, narrow, size, nullptr, nullptr);
    return narrow;
}

bool is_separator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// \\?\ and \\.\ hold a '?' or a '.' that is no part of a name.
const wchar_t* past_prefix(const wchar_t* path)
{
    const bool prefixed = is_separator(path[0]) && is_separator(path[1]) && (path[2] == L'?' || path[2] == L'.')
        && is_separator(path[3]);
    return prefixed ? path + 4 : path;
}

bool has_wildcard(const wchar_t* word)
{
    for (const wchar_t* c = past_prefix(word); *c != L'\0'; ++c) {
        if (*c == L'*' || *c == L'?')
            return true;
    }
    return false;
}

// The folder part of a pattern, as typed: up to its last separator, or the
// drive of "C:*.DAT".
std::size_t folder_length(const wchar_t* pattern)
{
    std::size_t length = 0;
    for (std::size_t i = 0; pattern[i] != L'\0'; ++i) {
        if (is_separator(pattern[i]))
            length = i + 1;
    }
    const bool drive = ((pattern[0] >= L'A' && pattern[0] <= L'Z') || (pattern[0] >= L'a' && pattern[0] <= L'z'))
        && pattern[1] == L':';
    return length == 0 && drive ? 2 : length;
}

struct expansion {
    int count = 0;             // matches, counted up to 2
    wchar_t* first = nullptr;  // the first match, with the pattern's folder
};

// The files a pattern matches as DOS lists them: no folders, and neither
// hidden nor system files, which a player does not see and never meant.
expansion expand(const wchar_t* pattern)
{
    expansion result;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(pattern, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return result;
    constexpr DWORD unseen = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    do {
        if ((found.dwFileAttributes & unseen) != 0)
            continue;
        if (++result.count == 1) {
            const std::size_t folder = folder_length(pattern);
            const std::size_t name = std::wcslen(found.cFileName);
            result.first = static_cast<wchar_t*>(std::malloc((folder + name + 1) * sizeof(wchar_t)));
            if (result.first != nullptr) {
                std::memcpy(result.first, pattern, folder * sizeof(wchar_t));
                std::memcpy(result.first + folder, found.cFileName, (name + 1) * sizeof(wchar_t));
            }
        }
    } while (result.count < 2 && FindNextFileW(search, &found));
    FindClose(search);
    return result;
}

// The repair on one save's name. Shown with U+FFFD, a name must not open
// or create the file that that form would name.
int repair_named(const wchar_t* wide)
{
    const char* shown = to_utf8(wide);
    return carried_unchanged(wide) ? tovra::repair_file(shown) : tovra::report_not_opened(shown);
}

// The whole run on the words as typed; usage tells whether it ended in the
// usage message.
int run(int argc, wchar_t* argv[], bool& usage)
{
    usage = true;
    if (argc != 2)
        return tovra::report_usage();
    const wchar_t* typed = argv[1];
    char* shown = to_utf8(typed);
    // Asked of the word as typed, never of what it matched: /? and -? are
    // wildcards too, and a file named -x or /V that a pattern matched is a
    // save.
    if (tovra::kind_of_word(shown, tovra::slash_words::switches) != tovra::word_kind::save_name)
        return tovra::report_usage();
    usage = false;
    if (!has_wildcard(typed))
        return repair_named(typed);
    const expansion matches = expand(typed);
    if (matches.count > 1) {
        usage = true;
        return tovra::report_usage();
    }
    if (matches.count == 1 && matches.first != nullptr)
        return repair_named(matches.first);
    // No file matched (or no memory was left to name it): the word as
    // typed, which no file system takes as a name, is never opened.
    return tovra::report_not_opened(shown);
}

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

// The id of the process that started this one; 0 where it cannot be told.
DWORD parent_id()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    const DWORD self = GetCurrentProcessId();
    DWORD parent = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == self) {
            parent = entry.th32ParentProcessID;
            break;
        }
    }
    CloseHandle(snapshot);
    return parent;
}

// The subsystem in the header of the program file at path: 2 for a window
// program (Explorer), 3 for a console one (cmd, start); 0 where unreadable.
WORD subsystem_of(const wchar_t* path)
{
    const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    unsigned char head[4096];
    DWORD got = 0;
    const BOOL read = ReadFile(file, head, sizeof head, &got, nullptr);
    CloseHandle(file);
    if (!read || got < sizeof(IMAGE_DOS_HEADER))
        return 0;
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, head, sizeof dos);
    // The optional header's subsystem lies at the same offset in 32-bit
    // and 64-bit programs.
    const std::size_t at = static_cast<std::size_t>(dos.e_lfanew) + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER)
        + offsetof(IMAGE_OPTIONAL_HEADER64, Subsystem);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 || at + sizeof(WORD) > got
        || std::memcmp(head + dos.e_lfanew, "PE\0\0", 4) != 0)
        return 0;
    WORD subsystem;
    std::memcpy(&subsystem, head + at, sizeof subsystem);
    return subsystem;
}

// True where a window program started this one (Explorer, another shell,
// a launcher), or its starter is gone (a launcher that started it and
// left): then no one waits on it and a person may be reading its window.
// False where a console program started it (cmd's start, start /wait in a
// batch file, which waits on it), and where that cannot be told.
bool started_by_a_window_program()
{
    const DWORD id = parent_id();
    if (id == 0)
        return false;
    const HANDLE parent = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (parent == nullptr)
        return GetLastError() == ERROR_INVALID_PARAMETER; // no process of that id: gone
    bool result = false;
    FILETIME parent_start, self_start, unused[3];
    DWORD code = 0;
    if (GetProcessTimes(parent, &parent_start, &unused[0], &unused[1], &unused[2])
        && GetProcessTimes(GetCurrentProcess(), &self_start, &unused[0], &unused[1], &unused[2])
        && CompareFileTime(&parent_start, &self_start) > 0) {
        result = true; // a later process has the id: the starter is gone
    } else if (GetExitCodeProcess(parent, &code) && code != STILL_ACTIVE) {
        result = true;
    } else {
        static wchar_t image[32768];
        DWORD size = sizeof image / sizeof image[0];
        result = QueryFullProcessImageNameW(parent, 0, image, &size) && subsystem_of(image) == IMAGE_SUBSYSTEM_WINDOWS_GUI;
    }
    CloseHandle(parent);
    return result;
}

// Explorer starts a console program, dropped-on or double-clicked, in a
// console of its own that closes when the program ends; the window must
// then stay for the message to be read. Asked at start, before anyone else
// could attach to that console, the cheap questions first.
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

bool is_modifier(WORD key)
{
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
    WriteConsoleW(out, text, static_cast<DWORD>(n - 1), &written, nullptr);
}

// Keeps the window, and the message in it, until a key is pressed. Under
// a usage message, which a player who double-clicked the program or
// dropped several saves on it cannot act on, a line that says what to do.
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
    const bool hold = started_as_explorer_does();
    bool usage = false;
    const int status = run(argc, argv, usage);
    if (hold)
        hold_the_window(usage);
    return status;
}
