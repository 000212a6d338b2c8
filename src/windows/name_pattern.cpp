#include "name_pattern.h"

#include <windows.h>

#include <cwchar>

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

// The longest name a folder lists, in UTF-16 units.
constexpr std::size_t longest_name = MAX_PATH;

} // namespace

bool matches_pattern(const wchar_t* pattern, const wchar_t* name)
{
    const std::size_t length = std::wcslen(name);
    if (length > longest_name)
        return false;
    // The last dot, which a '*' just before a '.' never takes.
    std::size_t last_dot = length;
    for (std::size_t i = 0; i < length; ++i) {
        if (name[i] == L'.')
            last_dot = i;
    }
    // reach[i]: the pattern read so far can take the name's first i units.
    // Each step reads one more character of the pattern, so a pattern of
    // many stars costs no more than its length times the name's.
    bool reach[longest_name + 1] = {true};
    bool next[longest_name + 1];
    for (; *pattern != L'\0'; pattern += *pattern == L'*' || *pattern == L'?' ? 1 : units_of(pattern)) {
        for (std::size_t i = 0; i <= length; ++i)
            next[i] = false;
        const bool before_a_dot = pattern[1] == L'.';
        bool open_star = false; // a '*' reached here may take the next character
        for (std::size_t i = 0; i <= length; i += i < length ? static_cast<std::size_t>(units_of(name + i)) : 1) {
            if (*pattern == L'*') {
                // *. takes anything but the name's last dot, so that *. is
                // the names without an extension and *.* every name.
                open_star = reach[i] || (open_star && !(before_a_dot && i == last_dot + 1));
                next[i] = open_star;
            } else if (!reach[i]) {
                continue;
            } else if (i == length) {
                // A '.' also stands for no extension at all: NAME.* is NAME
                // too, and *. a name with no dot.
                next[i] = next[i] || *pattern == L'.';
            } else if (*pattern == L'?' || same_character(pattern, name + i)) {
                next[i + static_cast<std::size_t>(units_of(name + i))] = true;
            }
        }
        bool any = false;
        for (std::size_t i = 0; i <= length; ++i) {
            reach[i] = next[i];
            any = any || next[i];
        }
        if (!any)
            return false;
    }
    return reach[length];
}

} // namespace tovra
