// A word with a wildcard, expanded as cmd's dir lists it: tovra.exe takes the
// command line's words as typed and expands the one word itself.
#ifndef TOVRA_WILDCARD_H
#define TOVRA_WILDCARD_H

namespace tovra {

// Whether the word holds a '*' or a '?' past its prefix (prefix_length).
bool has_wildcard(const wchar_t* word);

struct expansion {
    int count = 0;             // matches, counted up to 2
    wchar_t* first = nullptr;  // the first match's exact name (below)
};

// The files in the pattern's folder whose long names match its last part
// (name_pattern.h), as dir lists them: no folders, and neither hidden nor
// system files, which a player does not see and never meant. A match is
// named by the \\?\ form of its full path, which Windows takes as it is:
// the name as listed reaches that file, never one that Windows' rules for
// names make of it (SAVE1.DAT. would open SAVE1.DAT, NUL.DAT the NUL
// device).
expansion expand(const wchar_t* pattern);

} // namespace tovra

#endif
