// console_launcher WATCHED COMMAND-LINE [--redirect=FILE | --hidden | --minimized | --orphan]:
// starts COMMAND-LINE as Explorer starts a program that a file was dropped
// onto: in a console of its own, inheriting no handles (or with standard
// output into FILE; with its window hidden; minimized without activation,
// as a shortcut set to run minimized; or with a parent that is gone by the
// time it runs, as when a launcher starts it and exits). Built twice: as a
// console program and, as window_launcher, as a window program like
// Explorer itself.
//
// Once WATCHED holds the repair (4 at 0x2267), so the program is past its
// start (WATCHED "-": after two seconds), it joins that console and
// reports, a line each:
//   prompt=yes|no     the console showed the prompt to press a key
//   held=yes|no       the program still ran 1.5 s after the prompt, no key sent
//   status=N|timeout  the program's exit status, once a key was sent
//   screen=...        the console's text, lines without trailing blanks
#include <windows.h>

#include <string>
#include <vector>

namespace {

const wchar_t prompt_text[] = L"Press any key to close this window.";

HANDLE report;

void say(const std::wstring& line)
{
    const std::wstring text = line + L"\n";
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
    DWORD written;
    WriteFile(report, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

bool repaired(const wchar_t* path)
{
    const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    unsigned char byte = 0;
    DWORD got = 0;
    LARGE_INTEGER at;
    at.QuadPart = 0x2267;
    const bool ok = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ReadFile(file, &byte, 1, &got, nullptr) && got == 1;
    CloseHandle(file);
    return ok && byte == 4;
}

std::wstring screen(HANDLE out)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out, &info))
        return L"";
    std::wstring all;
    std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        DWORD got = 0;
        ReadConsoleOutputCharacterW(out, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &got);
        std::wstring line = row.substr(0, got);
        line.erase(line.find_last_not_of(L' ') + 1);
        all += (y == 0 ? L"" : L"\n") + line;
    }
    return all;
}

void press_a_key(HANDLE in)
{
    INPUT_RECORD key[2] = {};
    for (int i = 0; i < 2; ++i) {
        key[i].EventType = KEY_EVENT;
        key[i].Event.KeyEvent.bKeyDown = i == 0;
        key[i].Event.KeyEvent.wRepeatCount = 1;
        key[i].Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
        key[i].Event.KeyEvent.uChar.UnicodeChar = L' ';
    }
    DWORD written;
    WriteConsoleInputW(in, key, 2, &written);
}

HANDLE open_console(const wchar_t* name)
{
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

// A process that is the program's parent while it is created and is gone
// before it runs: a console program (cmd), created suspended, never run.
struct stand_in_parent {
    PROCESS_INFORMATION process{};
    std::vector<char> attributes;
};

bool start_stand_in(stand_in_parent& parent, STARTUPINFOEXW& startup)
{
    wchar_t line[] = L"cmd.exe";
    STARTUPINFOW plain{};
    plain.cb = sizeof plain;
    if (!CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr,
                        &plain, &parent.process))
        return false;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    parent.attributes.resize(size);
    startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(parent.attributes.data());
    return InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size)
        && UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_PARENT_PROCESS,
                                     &parent.process.hProcess, sizeof parent.process.hProcess, nullptr, nullptr);
}

void end_stand_in(stand_in_parent& parent)
{
    TerminateProcess(parent.process.hProcess, 0);
    WaitForSingleObject(parent.process.hProcess, INFINITE);
    CloseHandle(parent.process.hThread);
    CloseHandle(parent.process.hProcess);
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    report = GetStdHandle(STD_OUTPUT_HANDLE);
    if (argc != 3 && argc != 4)
        return 2;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    DWORD flags = CREATE_NEW_CONSOLE;
    HANDLE output = INVALID_HANDLE_VALUE;
    stand_in_parent parent;
    const std::wstring option = argc == 4 ? argv[3] : L"";
    const std::wstring redirect = L"--redirect=";
    if (option.compare(0, redirect.size(), redirect) == 0) {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        output = CreateFileW(option.c_str() + redirect.size(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                             0, nullptr);
        if (output == INVALID_HANDLE_VALUE)
            return 2;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdOutput = output;
        startup.StartupInfo.hStdError = output;
    } else if (option == L"--hidden" || option == L"--minimized") {
        startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
        startup.StartupInfo.wShowWindow = option == L"--hidden" ? SW_HIDE : SW_SHOWMINNOACTIVE;
    } else if (option == L"--orphan") {
        if (!start_stand_in(parent, startup))
            return 4;
        startup.StartupInfo.cb = sizeof startup;
        flags |= CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT;
    } else if (!option.empty()) {
        return 2;
    }
    std::wstring line = argv[2];
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, output != INVALID_HANDLE_VALUE, flags, nullptr, nullptr,
                        &startup.StartupInfo, &process))
        return 3;
    if (output != INVALID_HANDLE_VALUE)
        CloseHandle(output);
    if (startup.lpAttributeList != nullptr) {
        DeleteProcThreadAttributeList(startup.lpAttributeList);
        end_stand_in(parent);
        ResumeThread(process.hThread);
    }

    const std::wstring watched = argv[1];
    if (watched == L"-") {
        WaitForSingleObject(process.hProcess, 2000);
    } else {
        for (int waited = 0; waited < 400 && !repaired(watched.c_str()); ++waited) {
            if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0)
                break;
        }
    }
    FreeConsole();
    const bool attached = AttachConsole(process.dwProcessId) != 0;
    const HANDLE out = attached ? open_console(L"CONOUT$") : INVALID_HANDLE_VALUE;
    const HANDLE in = attached ? open_console(L"CONIN$") : INVALID_HANDLE_VALUE;

    bool prompt = false;
    for (int waited = 0; attached && waited < 200 && !prompt; ++waited) {
        prompt = screen(out).find(prompt_text) != std::wstring::npos;
        if (!prompt && WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0)
            break;
    }
    bool held = false;
    if (prompt)
        held = WaitForSingleObject(process.hProcess, 1500) == WAIT_TIMEOUT;
    // A key now and then: one sent before the program looks for it is lost.
    bool ended = false;
    for (int tries = 0; tries < 50 && !ended; ++tries) {
        if (in != INVALID_HANDLE_VALUE)
            press_a_key(in);
        ended = WaitForSingleObject(process.hProcess, 200) == WAIT_OBJECT_0;
    }
    DWORD status = 0;
    if (!ended)
        TerminateProcess(process.hProcess, 255);
    else
        GetExitCodeProcess(process.hProcess, &status);

    say(std::wstring(L"prompt=") + (prompt ? L"yes" : L"no"));
    say(std::wstring(L"held=") + (held ? L"yes" : L"no"));
    say(L"status=" + (ended ? std::to_wstring(status) : std::wstring(L"timeout")));
    say(L"screen=" + (out != INVALID_HANDLE_VALUE ? screen(out) : std::wstring()));
    return 0;
}
