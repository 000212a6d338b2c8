// The Windows entry. The arguments arrive as UTF-16 (wmain), so a path
// outside the ANSI code page survives; the repair procedure gets them as
// UTF-8, which the Windows platform layer turns back into UTF-16.
#include "repair.h"

#include <windows.h>

#include <cstdlib>

// mingw-w64's start-up expands wildcard arguments only when asked to:
// one match names that file, several give several arguments.
extern "C" {
int _dowildcard = -1;
}

namespace {

char empty[] = "";

// The argument in UTF-8, or "" where no memory is left for it: a path that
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

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    // Left to the process's end to free.
    char** narrow = static_cast<char**>(std::calloc(static_cast<std::size_t>(argc) + 1, sizeof(char*)));
    if (narrow == nullptr) {
        char* fallback[] = {empty, empty, nullptr};
        return tovra::repair(argc < 2 ? argc : 2, fallback);
    }
    for (int i = 0; i < argc; ++i)
        narrow[i] = to_utf8(argv[i]);
    return tovra::repair(argc, narrow);
}
