#include "wildcard.h"

#include "name_pattern.h"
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

// The first length units of head, then tail, in memory left to the
// process's end to free; nullptr where memory is short.
wchar_t* joined(const wchar_t* head, std::size_t length, const wchar_t* tail)
{
    const std::size_t tail_length = std::wcslen(tail);
    auto* text = static_cast<wchar_t*>(std::malloc((length + tail_length + 1) * sizeof(wchar_t)));
    if (text == nullptr)
        return nullptr;
    std::memcpy(text, head, length * sizeof(wchar_t));
    std::memcpy(text + length, tail, (tail_length + 1) * sizeof(wchar_t));
    return text;
}

// The pattern's folder as \\?\ and its full path, ending in a separator:
// the folder as Windows reaches it from the name typed (.. taken, a part's
// trailing dots and spaces dropped). A pattern already in that form (or in
// \??\ form) is taken as typed.
wchar_t* exact_folder(const wchar_t* pattern, std::size_t folder)
{
    if (is_long_form(pattern))
        return joined(pattern, folder, L"");
    const wchar_t* typed = folder == 0 ? L"." : joined(pattern, folder, L"");
    const DWORD size = typed == nullptr ? 0 : GetFullPathNameW(typed, 0, nullptr, nullptr);
    auto* full = size == 0 ? nullptr : static_cast<wchar_t*>(std::malloc(size * sizeof(wchar_t)));
    if (full == nullptr || GetFullPathNameW(typed, size, full, nullptr) + 1 != size)
        return nullptr;
    const std::size_t length = std::wcslen(full);
    const wchar_t* end = length > 0 && is_separator(full[length - 1]) ? L"" : L"\\";
    // \\server\share\ becomes \\?\UNC\server\share\, C:\ becomes \\?\C:\.
    const bool share = is_separator(full[0]) && is_separator(full[1]);
    wchar_t* rest = joined(full + (share ? 1 : 0), length - (share ? 1 : 0), end);
    return rest == nullptr ? nullptr : joined(share ? L"\\\\?\\UNC" : L"\\\\?\\", share ? 7 : 4, rest);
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
    const std::size_t folder = folder_length(pattern);
    // Every entry of the folder, each read against the pattern here.
    const wchar_t* every_entry = joined(pattern, folder, L"*");
    WIN32_FIND_DATAW found;
    const HANDLE search = every_entry == nullptr
        ? INVALID_HANDLE_VALUE
        : FindFirstFileExW(every_entry, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE)
        return result;
    constexpr DWORD unseen = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    do {
        if ((found.dwFileAttributes & unseen) != 0 || !matches_pattern(pattern + folder, found.cFileName))
            continue;
        if (++result.count == 1) {
            const wchar_t* in = exact_folder(pattern, folder);
            result.first = in == nullptr ? nullptr : joined(in, std::wcslen(in), found.cFileName);
        }
    } while (result.count < 2 && FindNextFileW(search, &found));
    FindClose(search);
    return result;
}

} // namespace tovra
