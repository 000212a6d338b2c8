#include "command_line.h"

#include "repair.h"
#include "utf16.h"
#include "wildcard.h"
#include "windows_path.h"

namespace tovra {
namespace {

// The repair on one save's name. Shown with U+FFFD, a name must not open
// or create the file that that form would name.
int repair_named(const wchar_t* wide)
{
    const char* shown = to_utf8(wide);
    return has_utf8_form(wide) ? repair_file(shown) : report_not_opened(shown);
}

} // namespace

int repair_command_line(int argc, wchar_t* argv[], bool& usage)
{
    usage = true;
    if (argc != 2)
        return report_usage();
    const wchar_t* typed = argv[1];
    char* shown = to_utf8(typed);
    // Asked of the word as typed, never of what it matched: /? and -? are
    // wildcards too, and a file named -x or /V that a pattern matched is a
    // save.
    if (kind_of_word(shown, slash_words::switches) != word_kind::save_name)
        return report_usage();
    usage = false;
    // A name in the device namespace is never expanded: the files that
    // \\.\C:\S* would list are no more saves than \\.\C:\SAVE1.DAT is.
    if (!has_wildcard(typed) || in_device_namespace(typed))
        return repair_named(typed);
    const expansion matches = expand(typed);
    if (matches.count > 1) {
        usage = true;
        return report_usage();
    }
    if (matches.count == 1 && matches.first != nullptr)
        return repair_named(matches.first);
    // No file matched (or no memory was left to name it): the word as
    // typed, which no file system takes as a name, is never opened.
    return report_not_opened(shown);
}

} // namespace tovra
