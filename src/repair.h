// The repair procedure: the tool's every decision, from the command line
// to the exit status. It touches the outside world only through
// save_stream.h and console.h, so it compiles unchanged with or without a
// C library (the DOS build has none).
#ifndef TOVRA_REPAIR_H
#define TOVRA_REPAIR_H

#include <cstdint>

namespace tovra {

// The two bytes of the save file that the tool knows.
constexpr std::uint32_t sanity_offset = 0x2266;  // layout byte
constexpr int sanity_value = 2;                  // the only layout we accept
constexpr std::uint32_t welcome_offset = 0x2267; // defect byte
constexpr int welcome_active = 0;                // the defect is active
constexpr int welcome_inactive = 4;              // healthy; what the repair writes

// Every run ends in exactly one of these.
enum class outcome {
    fixed,
    usage_error,
    open_failed,
    seek_failed,
    sanity_mismatch,
    not_active,
    welcome_mismatch,
    write_failed,
};

// The exit status that reports an outcome.
int status_of(outcome result);

// What a word typed on the command line is to the tool. TOVRA takes no
// options: a word that asks for help, or a switch, leaves nothing to repair
// but the usage message, never a new empty file of that name.
enum class word_kind {
    save_name,
    help,        // a '-' first (-x, --help), /?, and on Linux /h and /help
    switch_word, // on DOS and Windows: '/' and letters, digits or wildcards (/V, /X1, /H?)
};

// How a word that begins with '/' reads. DOS and Windows take '/' and then
// letters or digits as a switch (they would also read its '/' as a path
// separator and put a new file at the root); Linux keeps /v as a path.
enum class slash_words { paths, switches };

// The one place that tells a save's name from a word that is not one. Asked
// of a word as typed, never of a name that a wildcard matched: a file named
// -x or /V that a pattern found is a save. A letter outside ASCII (any byte
// of 0x80 or more: the core knows no code page) counts as a letter.
word_kind kind_of_word(const char* word, slash_words rule);

// The usage message; returns its status. For a platform whose start-up has
// found that the command line names no one save.
int report_usage();

// "Couldn't open" for a word that names no file the tool may open (a
// pattern that matched nothing, a name that could not be carried as typed),
// without trying to open it; returns its status.
int report_not_opened(const char* shown);

// Runs the whole tool on an argument vector (program name first): prints
// the one message on standard output and returns the exit status.
int repair(int argc, const char* const argv[]);

// The same for one save named by path, with no command line to read: for a
// platform whose saves are chosen, not typed, so that no name is taken for
// a word asking for help.
int repair_file(const char* path);

} // namespace tovra

#endif
