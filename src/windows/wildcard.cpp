#include "wildcard.h"

#include "windows_path.h"

#include <windows.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace tovra {
namespace {

// The folder part of a pattern, as typed: up to its last separator, or the
// drive of "C:*.DAT".
std::size_t folder_length(const wchar_t* pattern)
{
    std::size_t length = 0;
    for (std::size_t i = 0; pattern[i] != L'\0'; ++i) {
        if (is_separator(pattern[i]))
            length = i + 1;
    }
    const bool drive = is_drive_letter(pattern[0]) && pattern[1] == L':';
    return length == 0 && drive ? 2 : length;
}

} // namespace

bool has_wildcard(const wchar_t* word)
{
    for (const wchar_t* c = word + prefix_length(word); *c != L'\0'; ++c) {
        if (*c == L'*' || *c == L'?')
            return true;
    }
    return false;
}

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

} // namespace tovra
