// How Windows reads a path's characters: the separators, drive letters,
// the \\?\, \??\ and \\.\ prefixes. The start-up and the save stream both read
// paths by these rules, so they are kept here once.
#ifndef TOVRA_WINDOWS_PATH_H
#define TOVRA_WINDOWS_PATH_H

#include <cstddef>

namespace tovra {

// Windows takes '/' as '\' in a path.
bool is_separator(wchar_t c);

// A drive's letter, before its colon.
bool is_drive_letter(wchar_t c);

// 4 for a path that begins \\?\, \??\ or \\.\ (whose '?' or '.' is no part
// of a name), else 0.
std::size_t prefix_length(const wchar_t* path);

// A path that begins \\?\ or \??\ with backslashes only (the second the
// system's own name for the first), which Windows takes as it is: no '/'
// read as '\', no .. taken, no trailing dot or space dropped, no device
// name such as NUL.DAT.
bool is_long_form(const wchar_t* path);

// A name in the device namespace: any \\.\ name (//?/ reads so too), and
// a \\?\ or \??\ name that is not a file's path (C:\..., UNC\...,
// Volume{...}\...) but a volume or a device (\\?\C:, \??\PhysicalDrive0,
// \\?\NUL).
bool in_device_namespace(const wchar_t* path);

} // namespace tovra

#endif
