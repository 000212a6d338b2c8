// save_stream and standard output for the page: the module owns only the
// position; every access to the save goes to a function the page supplies.
// On the in-place path those functions are asynchronous and the page wraps
// them so that a call suspends the module until the browser answers; the
// procedure still runs its own steps in its own order.
#include "console.h"
#include "repair.h"
#include "save_stream.h"

#include <cstddef>
#include <cstdint>

#define TOVRA_IMPORT(name) __attribute__((import_module("page"), import_name(#name)))
#define TOVRA_EXPORT(name) __attribute__((export_name(#name)))

extern "C" {
// 0 once the save is open for reading and writing, -1 when it is not.
TOVRA_IMPORT(open) int page_open();
// The byte at offset (0 to 255), or -1 past the end or on failure.
TOVRA_IMPORT(read) int page_read(std::uint32_t offset);
// Writes value at offset: the byte written, or -1 on failure.
TOVRA_IMPORT(write) int page_write(std::uint32_t offset, int value);
// 0 once what was written is in the file, -1 when it is not.
TOVRA_IMPORT(commit) int page_commit();
// Releases the save: 0, or -1 when something held was lost.
TOVRA_IMPORT(close) int page_close();
// Appends text (UTF-8) to the run's message.
TOVRA_IMPORT(print) void page_print(const char* text, std::size_t length);
}

namespace {

// The save's name as UTF-8 and a terminating NUL, put here by the page.
// Names on every file system the page can reach are far shorter.
constexpr std::size_t name_capacity = 1024;
char name[name_capacity];

std::uint32_t position;

} // namespace

namespace tovra {

int open(save_stream& stream, const char*)
{
    // The page opens the save that it named in the buffer.
    position = 0;
    stream.handle = 0;
    return page_open();
}

int seek(save_stream&, std::uint32_t offset)
{
    position = offset;
    return 0;
}

int read_byte(save_stream&)
{
    const int byte = page_read(position);
    if (byte >= 0)
        ++position;
    return byte;
}

int write_byte(save_stream&, int value)
{
    const int written = page_write(position, value & 0xFF);
    if (written >= 0)
        ++position;
    return written;
}

int commit(save_stream&)
{
    return page_commit();
}

int close(save_stream&)
{
    return page_close();
}

void write_stdout(const char* text, std::size_t length)
{
    page_print(text, length);
}

} // namespace tovra

extern "C" {

TOVRA_EXPORT(name) char* name_buffer()
{
    return name;
}

TOVRA_EXPORT(capacity) std::size_t capacity()
{
    return name_capacity;
}

// One run of the tool on the save named in the buffer: its exit status.
TOVRA_EXPORT(run) int run()
{
    name[name_capacity - 1] = '\0';
    return tovra::repair_file(name);
}

}
