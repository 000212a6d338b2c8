// A wildcard pattern read against a file's name as a player reads it.
#ifndef TOVRA_NAME_PATTERN_H
#define TOVRA_NAME_PATTERN_H

namespace tovra {

// Whether the name matches the pattern: '*' any run of characters, '?' one
// character (a surrogate pair is one), any other character itself, with
// case ignored as the file system ignores it. Read against the long name
// alone: Windows' own search also matches the 8.3 short name, which a
// player never sees (*.DAT would find SAVE1.DAT5, whose short name is
// SAVE~QNO.DAT).
bool matches_pattern(const wchar_t* pattern, const wchar_t* name);

} // namespace tovra

#endif
