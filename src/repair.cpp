#include "repair.h"

#include "console.h"
#include "save_stream.h"

#include <cstddef>

namespace tovra {
namespace {

// The messages, byte for byte. A message that names the path is written in
// three pieces around it, so a path of any length and any bytes is shown
// whole and is never read as a format.
constexpr char usage_text[] = "\nUsage: TOVRA <save_file>\n";
constexpr char open_failed_head[] = "\nCouldn't open '";
constexpr char write_failed_head[] = "\nCouldn't write to '";
constexpr char path_tail[] = "'\n";
constexpr char seek_failed_text[] = "\nSeek error (wrong file size?)\n";
constexpr char not_active_text[] = "\n'Welcome Back' bug not active (yet)\n";
constexpr char fixed_text[] = "\n'Welcome Back' bug fixed!\n";

template <std::size_t n>
void print(const char (&text)[n])
{
    write_stdout(text, n - 1);
}

// Out of line: each message that names the path calls it, and the DOS
// image is smaller so.
[[gnu::noinline]] void print_string(const char* text)
{
    std::size_t n = 0;
    while (text[n] != '\0')
        ++n;
    write_stdout(text, n);
}

int finish(outcome result, const char* text, std::size_t length)
{
    write_stdout(text, length);
    return status_of(result);
}

template <std::size_t n>
int finish(outcome result, const char (&text)[n])
{
    return finish(result, text, n - 1);
}

[[gnu::noinline]] int finish_with_path(outcome result, const char* head, const char* path)
{
    print_string(head);
    print_string(path);
    return finish(result, path_tail);
}

// Appends digits of value in the given base (upper-case), no padding: the
// higher digits first, by recursion, at most ten deep.
char* append_unsigned(char* out, std::uint32_t value, std::uint32_t base)
{
    if (value >= base)
        out = append_unsigned(out, value / base, base);
    *out++ = "0123456789ABCDEF"[value % base];
    return out;
}

char* append_decimal(char* out, int value)
{
    // Byte values run from -1 to 255, but any int renders correctly.
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0u - magnitude;
    }
    return append_unsigned(out, magnitude, 10);
}

template <std::size_t n>
char* append(char* out, const char (&text)[n])
{
    for (std::size_t i = 0; i + 1 < n; ++i)
        *out++ = text[i];
    return out;
}

// "\nInappropriate value detected at 0x%X ('%d' instead of '%d')\n"
int finish_mismatch(outcome result, std::uint32_t offset, int found, int expected)
{
    char text[96]; // the fixed text plus at most 8 + 11 + 11 digits
    char* end = append(text, "\nInappropriate value detected at 0x");
    end = append_unsigned(end, offset, 16);
    end = append(end, " ('");
    end = append_decimal(end, found);
    end = append(end, "' instead of '");
    end = append_decimal(end, expected);
    end = append(end, "')\n");
    return finish(result, text, static_cast<std::size_t>(end - text));
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

// A save so named is reached as ./-x or .\-x, one named like a switch as
// .\V.
word_kind kind_of_word(const char* word, slash_words rule)
{
    if (word[0] == '-')
        return word_kind::help;
    if (word[0] != '/' || word[1] == '\0')
        return word_kind::save_name;
    if (word[1] == '?' && word[2] == '\0')
        return word_kind::help;
    if (rule == slash_words::switches) {
        // /h and /help are switches too: the same usage message. So is one
        // that holds a wildcard (/H?, /*): expanded, it would name files
        // at the root.
        for (const char* c = word + 1; *c != '\0'; ++c) {
            const char l = lower(*c);
            if (!((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9') || l == '?' || l == '*' || static_cast<unsigned char>(l) >= 0x80))
                return word_kind::save_name;
        }
        return word_kind::switch_word;
    }
    static const char* const help_words[] = {"h", "help"};
    for (const char* help : help_words) {
        std::size_t i = 0;
        while (help[i] != '\0' && lower(word[1 + i]) == help[i])
            ++i;
        if (help[i] == '\0' && word[1 + i] == '\0')
            return word_kind::help;
    }
    return word_kind::save_name;
}

int report_usage()
{
    return finish(outcome::usage_error, usage_text);
}

int report_not_opened(const char* shown)
{
    return finish_with_path(outcome::open_failed, open_failed_head, shown);
}

int status_of(outcome result)
{
    // In the order of the outcomes: a table, not a switch, as the DOS image
    // is smaller so.
    static constexpr unsigned char statuses[] = {0, 1, 1, 2, 3, 4, 5, 6};
    static_assert(sizeof statuses == static_cast<std::size_t>(outcome::write_failed) + 1, "one status for each outcome");
    return statuses[static_cast<int>(result)];
}

int repair(int argc, const char* const argv[])
{
    if (argc != 2 || kind_of_word(argv[1], slash_words::paths) != word_kind::save_name)
        return report_usage();
    return repair_file(argv[1]);
}

int repair_file(const char* path)
{
    save_stream stream;
    if (open(stream, path) != 0)
        return report_not_opened(path);

    // From here on the stream is closed exactly once, before any message.
    // A close that fails after reads alone has lost nothing, so only the
    // repair path looks at its result.
    if (seek(stream, sanity_offset) != 0) {
        close(stream);
        return finish(outcome::seek_failed, seek_failed_text);
    }
    const int sanity = read_byte(stream);
    if (sanity != sanity_value) {
        close(stream);
        return finish_mismatch(outcome::sanity_mismatch, sanity_offset, sanity, sanity_value);
    }
    const int welcome = read_byte(stream);
    if (welcome == welcome_inactive) {
        close(stream);
        return finish(outcome::not_active, not_active_text);
    }
    if (welcome != welcome_active) {
        close(stream);
        return finish_mismatch(outcome::welcome_mismatch, welcome_offset, welcome, welcome_inactive);
    }

    // The second read left the position past the defect byte: go back.
    // "fixed" is said only once the byte has reached stable storage.
    const bool written = seek(stream, welcome_offset) == 0
        && write_byte(stream, welcome_inactive) == welcome_inactive
        && commit(stream) == 0;
    const bool closed = close(stream) == 0;
    if (!written || !closed)
        return finish_with_path(outcome::write_failed, write_failed_head, path);
    return finish(outcome::fixed, fixed_text);
}

} // namespace tovra
