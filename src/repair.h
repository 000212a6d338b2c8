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

// True for a word that asks for help rather than naming a save: one that
// begins with '-', or /?, /h or /help in any case.
bool is_help_word(const char* word);

// True for a DOS or Windows switch: '/' and then one or more letters or
// digits only (/V, /Q, /X1). On those systems such a word is never a save:
// DOS would also read the '/' as a path separator and put a new file at the
// root. Linux keeps /v as a path, so only the DOS and Windows entries ask.
bool is_switch_word(const char* word);

// Runs the whole tool on an argument vector (program name first): prints
// the one message on standard output and returns the exit status.
int repair(int argc, const char* const argv[]);

// The same for one save named by path, with no command line to read: for a
// platform whose saves are chosen, not typed, so that no name is taken for
// a word asking for help.
int repair_file(const char* path);

} // namespace tovra

#endif
