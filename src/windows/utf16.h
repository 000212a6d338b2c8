// A path between the forms it takes: UTF-16 where Windows hands it over or
// takes it, UTF-8 where the repair procedure carries and shows it.
#ifndef TOVRA_UTF16_H
#define TOVRA_UTF16_H

namespace tovra {

// Whether the UTF-16 text has a UTF-8 form: an unpaired surrogate has none.
bool has_utf8_form(const wchar_t* wide);

// The text in UTF-8, with U+FFFD for what has no UTF-8 form, in memory left
// to the process's end to free. "" where no memory is left: a path that
// cannot be opened, so the run still ends in a failure, never a repair.
char* to_utf8(const wchar_t* wide);

// The UTF-8 text as UTF-16, in memory the caller frees; nullptr where it
// is not valid UTF-8 or memory is short.
wchar_t* to_utf16(const char* text);

} // namespace tovra

#endif
