#include "windows_path.h"

namespace tovra {
namespace {

// Whether text begins with head, in any case (head is ASCII).
bool begins_with(const wchar_t* text, const wchar_t* head)
{
    for (; *head != L'\0'; ++text, ++head) {
        // Only text is raised to upper case, so head must be given in capitals.
        const wchar_t c = *text >= L'a' && *text <= L'z' ? static_cast<wchar_t>(*text - L'a' + L'A') : *text;
        if (c != *head)
            return false;
    }
    return true;
}

// A volume's name, {GUID}, then the separator that makes it a path on it.
bool is_volume_path(const wchar_t* rest)
{
    if (!begins_with(rest, L"VOLUME{"))
        return false;
    const wchar_t* close = rest + 7;
    while (*close != L'\0' && *close != L'}' && *close != L'\\')
        ++close;
    return close[0] == L'}' && close[1] == L'\\';
}

} // namespace

bool is_separator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool is_drive_letter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

std::size_t prefix_length(const wchar_t* path)
{
    const bool prefixed = is_separator(path[0]) && is_separator(path[1]) && (path[2] == L'?' || path[2] == L'.')
        && is_separator(path[3]);
    return prefixed || is_long_form(path) ? 4 : 0;
}

bool is_long_form(const wchar_t* path)
{
    // \\?\ is how a program names the system's \??\ folder of drives, and
    // Windows takes a name already in that folder as it is too.
    return path[0] == L'\\' && (path[1] == L'\\' || path[1] == L'?') && path[2] == L'?' && path[3] == L'\\';
}

bool in_device_namespace(const wchar_t* path)
{
    if (prefix_length(path) == 0)
        return false;
    if (!is_long_form(path))
        return true;
    const wchar_t* rest = path + 4;
    const bool drive_path = is_drive_letter(rest[0]) && rest[1] == L':' && rest[2] == L'\\';
    // \\?\c:\S.DAT gives false, but \\?\c: gives true, as no backslash follows the colon.
    return !drive_path && !begins_with(rest, L"UNC\\") && !is_volume_path(rest);
}

} // namespace tovra
