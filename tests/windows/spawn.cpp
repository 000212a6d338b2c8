// spawn [--hold=FILE] EXE ARG...: runs EXE with the arguments, in this
// console and with these standard handles, and exits with its status.
// \uXXXX in an argument stands for that UTF-16 unit, so that a test can
// pass an unpaired surrogate, which no UTF-8 command line can carry. With
// --hold, FILE is open meanwhile for reading and writing, shared for
// reading only, as a running game holds its save.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

int hex_digit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

std::wstring unescape(const wchar_t* text)
{
    std::wstring out;
    for (const wchar_t* p = text; *p != L'\0'; ++p) {
        if (p[0] == L'\\' && p[1] == L'u') {
            int unit = 0;
            int digits = 0;
            while (digits < 4 && hex_digit(p[2 + digits]) >= 0)
                unit = unit * 16 + hex_digit(p[2 + digits++]);
            if (digits == 4) {
                out += static_cast<wchar_t>(unit);
                p += 5;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

// Quoted as the C runtime's parser reads it back.
void append_quoted(std::wstring& line, const std::wstring& word)
{
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    constexpr wchar_t hold[] = L"--hold=";
    if (argc > 1 && std::wcsncmp(argv[1], hold, 7) == 0) {
        const HANDLE held = CreateFileW(argv[1] + 7, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                        nullptr);
        if (held == INVALID_HANDLE_VALUE)
            return 124;
        --argc;
        ++argv;
    }
    if (argc < 2)
        return 125;
    std::wstring line;
    append_quoted(line, argv[1]);
    for (int i = 2; i < argc; ++i) {
        line += L' ';
        append_quoted(line, unescape(argv[i]));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(argv[1], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return 126;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 127;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
