// save_stream and standard output over DOS file handles (INT 21h).
// Unbuffered: each byte reaches DOS in its own call, so close has nothing
// of its own to write out.
#include "console.h"
#include "int21.h"
#include "repair.h"
#include "save_stream.h"

namespace tovra {
namespace {

// The part of path past its folder: past the last \, / or :.
const char* last_part(const char* path)
{
    const char* part = path;
    for (; *path != '\0'; ++path) {
        if (*path == '\\' || *path == '/' || *path == ':')
            part = path + 1;
    }
    return part;
}

// True for a name that DOS keeps as typed, so that a file created under it
// is the file the player named: 1 to 8 characters, optionally a dot and 1
// to 3 more, and nothing that DOS would drop, cut or refuse: no blank, no
// control character and none of " * + , ; < = > ? [ ] | (nor a second
// dot). Upper-casing the letters is no change. A last part that is empty,
// . or .. (a folder, the drive itself) fails as well.
bool keeps_as_typed(const char* name)
{
    unsigned char length = 0;
    unsigned char limit = 8;
    for (; *name != '\0'; ++name) {
        const char c = *name;
        if (c == '.' && limit == 8 && length != 0) {
            limit = 3;
            length = 0;
            continue;
        }
        if (static_cast<unsigned char>(c) <= ' ' || ++length > limit)
            return false;
        for (const char* bad = "\"*+,.;<=>?[]|"; *bad != '\0'; ++bad) {
            if (c == *bad)
                return false;
        }
    }
    return length != 0;
}

constexpr std::uint16_t read_only = 0x01; // attribute bits
constexpr std::uint16_t volume_label = 0x08;
constexpr std::uint16_t folder = 0x10;
constexpr std::uint16_t file_not_found = 2; // error code

} // namespace

int open(save_stream& stream, const char* path)
{
    // Some FAT drivers (DOSBox's among them) let a read-only file open for
    // writing, and a folder or the volume label is never a save: ask for
    // the attributes first.
    const dos::result attributes = dos::get_attributes(path);
    if (!attributes.failed && (attributes.cx & (read_only | volume_label | folder)) != 0)
        return -1;
    // 3D02h: read and write, compatibility sharing. 5Bh creates a new file
    // and fails where one exists (3Ch would truncate it), but DOSBox's FAT
    // driver does not see a folder there and adds a second entry of its
    // name: so it runs only where the name does not exist in any form, and
    // only for a name that DOS will not shorten into another.
    const bool missing = attributes.failed && attributes.ax == file_not_found;
    dos::result opened = dos::open_read_write(path);
    if (opened.failed && missing && keeps_as_typed(last_part(path)))
        opened = dos::create_new(path);
    if (opened.failed)
        return -1;
    stream.handle = opened.ax;
    return 0;
}

// Out of line (the repair seeks twice), as is move_byte: the image is
// smaller so.
[[gnu::noinline]] int seek(save_stream& stream, std::uint32_t offset)
{
    const auto handle = static_cast<std::uint16_t>(stream.handle);
    // A character device (CON, NUL, AUX, PRN) has no positions, and a read
    // from CON would wait for the keyboard.
    if (dos::is_char_device(handle))
        return -1;
    return dos::seek_from_start(handle, offset).failed ? -1 : 0;
}

namespace {

// One byte through 3Fh (read) or 40h (write), never a count of 0: on DOS
// a write of 0 bytes truncates the file at the position. The byte moved,
// or -1: fewer at the end of the file or on a full disk.
[[gnu::noinline]] int move_byte(std::uint16_t function, int handle, unsigned char byte)
{
    const dos::result moved = dos::call(function, static_cast<std::uint16_t>(handle), 1, dos::offset_of(&byte));
    return !moved.failed && moved.ax == 1 ? byte : -1;
}

} // namespace

int read_byte(save_stream& stream)
{
    return move_byte(0x3F00, stream.handle, 0);
}

int write_byte(save_stream& stream, int value)
{
    return move_byte(0x4000, stream.handle, static_cast<unsigned char>(value));
}

int commit(save_stream& stream)
{
    // A DOS before 3.3 does not know 68h (AX 1): there the close commits.
    const dos::result done = dos::commit(static_cast<std::uint16_t>(stream.handle));
    if (done.failed && done.ax != 1)
        return -1;
    // DOSBox's 68h does nothing, and its file layer drops the host's write
    // errors (a full disk, a quota, a share gone): the byte is believed
    // written only once it reads back.
    return seek(stream, welcome_offset) == 0 && read_byte(stream) == welcome_inactive ? 0 : -1;
}

int close(save_stream& stream)
{
    return dos::close(static_cast<std::uint16_t>(stream.handle)).failed ? -1 : 0;
}

void write_stdout(const char* text, std::size_t length)
{
    // Byte by byte to handle 1, each '\n' as CR LF: DOS itself translates
    // nothing, also not into a redirected file. A byte that cannot be
    // written has nowhere left to be reported.
    for (; length > 0; --length, ++text) {
        if (*text == '\n')
            move_byte(0x4000, 1, '\r');
        move_byte(0x4000, 1, static_cast<unsigned char>(*text));
    }
}

} // namespace tovra
