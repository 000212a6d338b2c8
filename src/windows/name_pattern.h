// A wildcard pattern read against a file's name as a player reads it.
#ifndef TOVRA_NAME_PATTERN_H
#define TOVRA_NAME_PATTERN_H

namespace tovra {

// Whether the name matches the pattern, as cmd's dir lists long names:
// '*' any run of characters, but one just before a '.' never the name's
// last dot; '.' a dot, or nothing at the name's end (NAME.* is NAME too,
// *. the names without a dot, *.* every name); '?' exactly one character
// (a surrogate pair is one), where dir's also takes none before a dot;
// any other character itself, with case ignored as the file system
// ignores it. Read against the long name alone: Windows' own search also
// matches the 8.3 short name, which a player never sees (*.DAT would find
// SAVE1.DAT5, whose short name is SAVE~QNO.DAT). A name longer than
// MAX_PATH units matches nothing.
bool matches_pattern(const wchar_t* pattern, const wchar_t* name);

} // namespace tovra

#endif
