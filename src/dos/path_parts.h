// How DOS splits a path into its folder part and its name: \ and / end a
// folder, and a drive's colon ends the drive (A:SAVE1.DAT). Shared by the
// start-up, which expands a wildcard in the name alone, and the save
// stream, which checks the folder part before it creates a file.
#ifndef TOVRA_DOS_PATH_PARTS_H
#define TOVRA_DOS_PATH_PARTS_H

#include <cstddef>

namespace dos {

inline bool ends_part(char c)
{
    return c == '\\' || c == '/' || c == ':';
}

// Where the name begins: past the last \, / or :.
[[gnu::noinline]] inline const char* name_of(const char* path)
{
    const char* name = path;
    for (; *path != '\0'; ++path) {
        if (ends_part(*path))
            name = path + 1;
    }
    return name;
}

} // namespace dos

#endif
