#include "name_pattern.h"

#include <windows.h>

namespace tovra {
namespace {

// The UTF-16 units of the character at text: 2 for a surrogate pair.
int units_of(const wchar_t* text)
{
    return text[0] >= 0xD800 && text[0] <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF ? 2 : 1;
}

// Upper-cased by the system's table, the one NTFS compares names by.
bool same_character(const wchar_t* a, const wchar_t* b)
{
    return CompareStringOrdinal(a, units_of(a), b, units_of(b), TRUE) == CSTR_EQUAL;
}

} // namespace

bool matches_pattern(const wchar_t* pattern, const wchar_t* name)
{
    // Where a character does not match, the last '*' takes one character
    // more of the name and the rest of the pattern is tried from there.
    const wchar_t* after_star = nullptr;
    const wchar_t* star_took = nullptr;
    while (*name != L'\0') {
        if (*pattern == L'*') {
            after_star = ++pattern;
            star_took = name;
        } else if (*pattern != L'\0' && (*pattern == L'?' || same_character(pattern, name))) {
            pattern += *pattern == L'?' ? 1 : units_of(pattern);
            name += units_of(name);
        } else if (after_star != nullptr) {
            star_took += units_of(star_took);
            pattern = after_star;
            name = star_took;
        } else {
            return false;
        }
    }
    while (*pattern == L'*')
        ++pattern;
    return *pattern == L'\0';
}

} // namespace tovra
