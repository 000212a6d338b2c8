// The tool's only access to the save file: one byte stream, open for
// reading and writing together in binary form, positioned absolutely.
// Each platform implements these six calls in a file of its own.
#ifndef TOVRA_SAVE_STREAM_H
#define TOVRA_SAVE_STREAM_H

#include <cstdint>

namespace tovra {

struct save_stream {
    int handle; // the platform's file handle, valid from open to close
};

// Opens the existing file for reading and writing without truncating it;
// where that fails, creates it new and empty (never replacing a file that
// exists), unless the platform knows the name for one that the player
// cannot mean to create: a pattern that matched nothing, a name that DOS
// would change. 0 on success, -1 on failure, after which nothing is open.
int open(save_stream& stream, const char* path);

// Sets the position from the start of the file; a position past the end
// is no failure. 0 on success, -1 on failure.
int seek(save_stream& stream, std::uint32_t offset);

// The byte at the position (0 to 255), advancing by one; -1 at or past
// the end of the file or when the read fails.
int read_byte(save_stream& stream);

// Writes the low eight bits of value in place at the position, advancing
// by one. The byte written, or -1 on failure.
int write_byte(save_stream& stream, int value);

// Puts what has been written on stable storage, so that it survives a
// crash or a failed write-back that close would not report. Called on the
// repair path only, before close. 0 on success, -1 on failure.
int commit(save_stream& stream);

// Releases the file; after it the stream takes no further call, even when
// it fails. 0 on success, -1 when anything held could not be written out
// or the handle could not be closed.
int close(save_stream& stream);

} // namespace tovra

#endif
