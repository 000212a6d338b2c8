// A word with a wildcard, expanded as DOS expands it: tovra.exe takes the
// command line's words as typed and expands the one word itself.
#ifndef TOVRA_WILDCARD_H
#define TOVRA_WILDCARD_H

namespace tovra {

// Whether the word holds a '*' or a '?' past a \\?\ or \\.\ prefix.
bool has_wildcard(const wchar_t* word);

struct expansion {
    int count = 0;             // matches, counted up to 2
    wchar_t* first = nullptr;  // the first match, with the pattern's folder
};

// The files a pattern matches as DOS lists them: no folders, and neither
// hidden nor system files, which a player does not see and never meant.
expansion expand(const wchar_t* pattern);

} // namespace tovra

#endif
