// The DOS start-up after start.S: builds the argument vector from the
// command tail in the program segment prefix, runs the repair and ends the
// process with its status as the ERRORLEVEL.
//
// Words are split at spaces and tabs; double quotes group a word and are
// removed. A word holding * or ? names the files that match it (a folder
// part kept in front of each name), or stays as typed where none does.
#include "int21.h"
#include "repair.h"

#include <cstddef>

// The command tail: a length byte, the text, a carriage return (com.ld
// places this at offset 0x80 of the program segment prefix).
extern "C" const unsigned char psp_command_tail[128];

namespace {

// The repair needs argv[1] only when there is exactly one argument, so
// past a few arguments the count alone matters and nothing more is kept.
constexpr int max_args = 8;
constexpr std::size_t pool_size = 1024;

const char* args[max_args + 1];
int arg_count;
char pool[pool_size];
std::size_t pool_used;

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

// Adds prefix[0, prefix_length) followed by text as the next argument.
void add(const char* prefix, std::size_t prefix_length, const char* text)
{
    std::size_t text_length = 0;
    while (text[text_length] != '\0')
        ++text_length;
    if (arg_count == max_args || pool_used + prefix_length + text_length + 1 > pool_size) {
        arg_count = max_args; // too many to repair anything: usage
        return;
    }
    char* out = pool + pool_used;
    args[arg_count++] = out;
    for (std::size_t i = 0; i < prefix_length; ++i)
        *out++ = prefix[i];
    for (std::size_t i = 0; i <= text_length; ++i)
        *out++ = text[i];
    pool_used = static_cast<std::size_t>(out - pool);
}

void add_matches(const char* pattern)
{
    std::size_t folder_length = 0; // up to and with the last \, / or :
    for (std::size_t i = 0; pattern[i] != '\0'; ++i) {
        if (pattern[i] == '\\' || pattern[i] == '/' || pattern[i] == ':')
            folder_length = i + 1;
    }
    if (dos::find_first(pattern).failed) {
        add("", 0, pattern);
        return;
    }
    do
        add(pattern, folder_length, found.name);
    while (arg_count < max_args && !dos::find_next().failed);
}

bool is_blank(unsigned char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

extern "C" [[noreturn]] void dos_start()
{
    dos::set_transfer_area(&found);
    args[arg_count++] = "TOVRA";

    unsigned char length = psp_command_tail[0];
    if (length > 126)
        length = 126;
    const unsigned char* tail = psp_command_tail + 1;
    std::size_t i = 0;
    for (;;) {
        while (i < length && is_blank(tail[i]))
            ++i;
        if (i >= length || tail[i] == '\r')
            break;
        char word[128];
        std::size_t n = 0;
        bool quoted = false;
        bool wild = false;
        for (; i < length && tail[i] != '\r' && (quoted || !is_blank(tail[i])); ++i) {
            const char c = static_cast<char>(tail[i]);
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            wild = wild || c == '*' || c == '?';
            word[n++] = c;
        }
        word[n] = '\0';
        if (wild)
            add_matches(word);
        else
            add("", 0, word);
    }
    args[arg_count] = nullptr;
    dos::exit(tovra::repair(arg_count, args));
}
