/*
 * Converts null-terminated text between UTF-16 and UTF-8, calling the Windows converter once for
 * the size and again to fill a malloc'd buffer.
 */
#include "utf16.h"

#include <windows.h>

#include <cstddef>
#include <cstdlib>

namespace tovra {
namespace {

// Stands in for a heap block in to_utf8, so that function's result must not be passed to free.
char empty[] = "";

} // namespace

bool has_utf8_form(const wchar_t* wide)
{
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr) > 0;
}

char* to_utf8(const wchar_t* wide)
{
    // Length -1 counts the terminating null too: "ab" gives 3.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    char* narrow = size > 0 ? static_cast<char*>(std::malloc(static_cast<std::size_t>(size))) : nullptr;
    if (narrow == nullptr)
        return empty;
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, narrow, size, nullptr, nullptr);
    return narrow;
}

wchar_t* to_utf16(const char* text)
{
    const int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (count <= 0)
        return nullptr;
    wchar_t* wide = static_cast<wchar_t*>(std::malloc(static_cast<std::size_t>(count) * sizeof(wchar_t)));
    if (wide != nullptr)
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, count);
    return wide;
}

} // namespace tovra
