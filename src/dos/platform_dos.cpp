// save_stream and standard output over DOS file handles (INT 21h).
// Unbuffered: each byte reaches DOS in its own call, so close has nothing
// of its own to write out.
#include "console.h"
#include "int21.h"
#include "path_parts.h"
#include "repair.h"
#include "save_stream.h"

namespace tovra {
namespace {

constexpr std::uint16_t read_only = 0x01; // attribute bits
constexpr std::uint16_t volume_label = 0x08;
constexpr std::uint16_t folder_bit = 0x10;
constexpr std::uint16_t file_not_found = 2; // error code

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

// The folder that the first length bytes of path lead to, made canonical
// ("A:\SUB", the root "A:\"): those bytes and . after them, so that ""
// is the current folder and "A:" that of A:. Null where DOS refuses it.
const char* canonical_folder(const char* path, std::size_t length)
{
    static char folder[144]; // the longest argument and ".": see startup_dos.cpp
    static char canonical[128];
    for (std::size_t i = 0; i < length; ++i)
        folder[i] = path[i];
    folder[length] = '.';
    folder[length + 1] = '\0';
    return dos::canonical_name(folder, canonical).failed ? nullptr : canonical;
}

// True where the folder part of path, the first length bytes, is a
// folder: DOSBox's FAT driver walks through a file (SAVE1.DAT\X.DAT
// reaches into SAVE1.DAT). None typed, or a drive alone, is the current
// folder. The root is one too, though the FAT driver fails 4300h on it,
// also reached through ..: so the folder is made canonical first.
bool in_a_folder(const char* path, std::size_t length)
{
    if (length == 0 || path[length - 1] == ':')
        return true;
    const char* const folder = canonical_folder(path, length);
    if (folder == nullptr)
        return false;
    if (folder[3] == '\0')
        return true;
    const dos::result attributes = dos::get_attributes(folder);
    return !attributes.failed && (attributes.cx & folder_bit) != 0;
}

// True where a .. in path climbs above the root of its drive (..\S.DAT
// typed at the root, \..\S.DAT): DOS refuses such a name, DOSBox takes
// it for one at the root. True also for a part of three dots or more,
// which DOS refuses and DOSBox takes for two levels up or more. DOSBox
// drops every blank from a name (". .\S.DAT" is ..\S.DAT to it), so the
// name is judged without them, as it will be used.
bool climbs_above_root(const char* path)
{
    static char used[144]; // the longest argument: see startup_dos.cpp
    std::size_t n = 0;
    for (; *path != '\0'; ++path) {
        if (*path != ' ')
            used[n++] = *path;
    }
    used[n] = '\0';
    for (std::size_t i = 0; i < n; ++i) {
        // .. where a part begins
        if (used[i] == '.' && used[i + 1] == '.' && (i == 0 || dos::ends_part(used[i - 1]))) {
            if (used[i + 2] == '.')
                return true;
            const char* const folder = canonical_folder(used, i);
            if (folder == nullptr || folder[3] == '\0')
                return true;
        }
    }
    return false;
}

} // namespace

int open(save_stream& stream, const char* path)
{
    // A name that ends in \ is a folder's or a drive's, and one whose
    // folder part is no folder names nothing: neither is opened nor made.
    const std::size_t length = static_cast<std::size_t>(dos::name_of(path) - path);
    if (path[length] == '\0' || !in_a_folder(path, length))
        return -1;
    // Some FAT drivers (DOSBox's among them) let a read-only file open for
    // writing, and a folder or the volume label is never a save: ask for
    // the attributes first.
    const dos::result attributes = dos::get_attributes(path);
    if (!attributes.failed && (attributes.cx & (read_only | volume_label | folder_bit)) != 0)
        return -1;
    // 3D02h: read and write, compatibility sharing. 5Bh creates a new file
    // and fails where one exists (3Ch would truncate it), but DOSBox's FAT
    // driver does not see a folder there and adds a second entry of its
    // name: so it runs only where the name does not exist in any form, and
    // only for a name that DOS will neither shorten into another nor put
    // elsewhere.
    const bool missing = attributes.failed && attributes.ax == file_not_found;
    dos::result opened = dos::open_read_write(path);
    if (opened.failed && missing && keeps_as_typed(path + length) && !climbs_above_root(path))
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
