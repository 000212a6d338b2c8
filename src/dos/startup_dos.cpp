// The DOS start-up after start.S: builds the argument vector from the
// command tail in the program segment prefix, runs the repair and ends the
// process with its status as the ERRORLEVEL.
//
// Words are split at blanks; double quotes group a word and are removed,
// and a line end ends a word, quoted or not. A word holding * or ? in its
// last part names the files that match it (a folder part kept in front of
// each name); where none does, or where a folder part holds one (DOS
// expands none there), it names no file, and the core reports it as
// typed with "Couldn't open". A word @LIST outside quotes is replaced by
// the words of the file LIST, a response file.
//
// Help words and switches are what the player typed, on the command line
// or in a list: such a word (-x, /?, /V, /HELP) is never expanded and
// leaves nothing to repair but the usage message. A name that a wildcard
// gave is a save's name, whatever it begins with: the one save goes to
// repair_file, past the command-line checks of repair.
#include "int21.h"
#include "path_parts.h"
#include "repair.h"

#include <cstddef>

// The command tail: a length byte, the text, a carriage return (com.ld
// places this at offset 0x80 of the program segment prefix).
extern "C" const unsigned char psp_command_tail[128];

namespace {

// The repair needs argv[1] only when there is exactly one argument: a
// third entry stands for "more than one", and nothing past it is kept.
constexpr int max_args = 3;
constexpr unsigned line_max = 126; // what a command line holds

// The program name first; the entry after the last argument stays null.
const char* args[max_args + 1] = {"TOVRA"};
unsigned char arg_count = 1;
// Each argument kept, each pattern that matched and the word being read
// take at most a line and a file name: this holds them all.
char pool[2 * (max_args + 1) * (line_max + 14)];
char* pool_end = pool;
char list_text[line_max + 1];
// Set where a word held * or ? and named no file by it: the argument kept
// for it is shown in "Couldn't open", never opened nor created (DOS has
// no such names; DOSBox would match one against hidden files on a FAT
// drive, or pass it to the host, which would leave a file that DOS cannot
// name). Only where it is the one argument does it matter.
bool unmatched;

// The disk transfer area for find first and find next. The default one
// lies over the command tail; this one is the program's own.
// Its layout is DOS's, byte for byte: bytes only, so nothing is padded.
struct find_data {
    unsigned char reserved[21];
    unsigned char attribute;
    unsigned char time[2], date[2], size[4];
    char name[13]; // at 0x1E
    unsigned char unused[85];
} found;
static_assert(__builtin_offsetof(find_data, name) == 0x1E, "DOS puts the name at 0x1E");

// Leaves the repair nothing to do but print the usage message.
void refuse()
{
    arg_count = max_args;
}

// Keeps [text, end) of the pool as the next argument; false where enough
// are kept already. Out of line, for size.
[[gnu::noinline]] bool keep(char* text, char* end)
{
    if (arg_count == max_args)
        return false;
    args[arg_count++] = text;
    pool_end = end;
    return true;
}

// Tabs, the CR LF of a response file: no control character is part of a
// DOS file name, so one ends a word also inside quotes. A blank is one of
// them or a space.
bool is_control(char c)
{
    return static_cast<unsigned char>(c) < ' ';
}

bool is_blank(char c)
{
    return is_control(c) || c == ' ';
}

void add_words(const char* text, const char* end, bool in_list);

// The words of a response file take the place of @LIST. The list is only
// read, never created; its text ends at the first Ctrl-Z, as TYPE and
// COPY /A read it. One that cannot be read, a device, or one whose text
// holds more than a command line would, leaves nothing to repair. A list
// names no list.
void add_list(const char* name, bool refused)
{
    if (!refused) {
        const dos::result opened = dos::open_read_only(name);
        if (!opened.failed) {
            // A device is not read (CON would wait on the keyboard, also
            // where standard input is redirected), and a read that fails
            // leaves a list too long to use.
            unsigned length = sizeof list_text;
            if (!dos::is_char_device(opened.ax)) {
                const dos::result got = dos::read(opened.ax, list_text, sizeof list_text);
                if (!got.failed) {
                    for (length = 0; length != got.ax && list_text[length] != '\x1A';)
                        ++length;
                }
            }
            dos::close(opened.ax);
            if (length <= line_max) {
                add_words(list_text, list_text + length, true);
                return;
            }
        }
    }
    refuse();
}

void add_words(const char* text, const char* end, bool in_list)
{
    for (;;) {
        while (text != end && is_blank(*text))
            ++text;
        if (text == end)
            return;
        const bool list = *text == '@';
        char* const word = pool_end;
        char* out = word;
        bool quoted = false;
        // Past the last * or ? copied; word where there is none. A word
        // whose wildcards all lie in a folder part (before name) is not
        // expanded, as DOS would not (DOSBox's FAT driver would).
        const char* wild = word;
        for (; text != end && !is_control(*text) && (quoted || *text != ' '); ++text) {
            const char c = *text;
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            *out++ = c;
            if (c == '*' || c == '?')
                wild = out;
        }
        *out++ = '\0';
        const char* const name = dos::name_of(word);
        if (list) {
            add_list(word + 1, in_list || wild != word);
            continue;
        }
        if (tovra::kind_of_word(word, tovra::slash_words::switches) != tovra::word_kind::save_name) {
            refuse();
            continue;
        }
        if (wild > name && !dos::find_first(word).failed) {
            do {
                char* match = out;
                for (const char* p = word; p != name; ++p)
                    *match++ = *p;
                const char* found_name = found.name;
                while ((*match++ = *found_name++) != '\0') {
                }
                if (!keep(out, match))
                    break;
                out = match;
            } while (!dos::find_next().failed);
            continue;
        }
        if (wild != word)
            unmatched = true;
        keep(word, out);
    }
}

} // namespace

extern "C" [[noreturn]] void dos_start()
{
    dos::set_transfer_area(&found);
    // DOS cuts a longer command line to what the tail holds, without a
    // word of it: a tail that fills it may have lost words, or the end of
    // one (NEWFILE.DATXYZ kept as NEWFILE.DA), so it names no save.
    const unsigned length = psp_command_tail[0];
    if (length >= line_max)
        dos::exit(tovra::report_usage());
    const char* tail = reinterpret_cast<const char*>(psp_command_tail + 1);
    add_words(tail, tail + length, false);
    // More than one argument, or none, leaves the repair the usage message.
    if (arg_count != 2)
        dos::exit(tovra::report_usage());
    dos::exit(unmatched ? tovra::report_not_opened(args[1]) : tovra::repair_file(args[1]));
}
