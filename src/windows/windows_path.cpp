#include "windows_path.h"

namespace tovra {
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
    return prefixed ? 4 : 0;
}

bool is_long_form(const wchar_t* path)
{
    return path[0] == L'\\' && path[1] == L'\\' && path[2] == L'?' && path[3] == L'\\';
}

} // namespace tovra
