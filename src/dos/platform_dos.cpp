// save_stream and standard output over DOS file handles (INT 21h).
// Unbuffered: each byte reaches DOS in its own call, so close has nothing
// of its own to write out.
#include "console.h"
#include "crlf.h"
#include "int21.h"
#include "save_stream.h"

namespace tovra {
namespace {

// * and ? are never part of a DOS file name. DOS refuses to create such a
// name, but DOSBox passes it to the host, which would leave a file that
// DOS programs cannot name.
bool has_wildcard(const char* path)
{
    for (; *path != '\0'; ++path) {
        if (*path == '*' || *path == '?')
            return true;
    }
    return false;
}

} // namespace

int open(save_stream& stream, const char* path)
{
    // 3D02h: read and write, compatibility sharing. Where it fails, 5Bh
    // creates a new file and fails where one exists; 3Ch would truncate it.
    dos::result opened = dos::open_read_write(path);
    if (opened.failed && !has_wildcard(path))
        opened = dos::create_new(path);
    if (opened.failed)
        return -1;
    stream.handle = opened.ax;
    return 0;
}

int seek(save_stream& stream, std::uint32_t offset)
{
    return dos::seek_from_start(static_cast<std::uint16_t>(stream.handle), offset).failed ? -1 : 0;
}

int read_byte(save_stream& stream)
{
    unsigned char byte;
    const dos::result got = dos::read(static_cast<std::uint16_t>(stream.handle), &byte, 1);
    return !got.failed && got.ax == 1 ? byte : -1; // 0 bytes: the end of the file
}

int write_byte(save_stream& stream, int value)
{
    const unsigned char byte = static_cast<unsigned char>(value);
    const dos::result wrote = dos::write(static_cast<std::uint16_t>(stream.handle), &byte, 1);
    return !wrote.failed && wrote.ax == 1 ? byte : -1; // fewer: the disk is full
}

int commit(save_stream& stream)
{
    // A DOS before 3.3 does not know 68h (AX 1): there the close commits.
    const dos::result done = dos::commit(static_cast<std::uint16_t>(stream.handle));
    return !done.failed || done.ax == 1 ? 0 : -1;
}

int close(save_stream& stream)
{
    return dos::close(static_cast<std::uint16_t>(stream.handle)).failed ? -1 : 0;
}

namespace {

// Writes all of text to standard output (handle 1), as it is.
void put(const char* text, std::size_t length)
{
    while (length > 0) {
        const dos::result done = dos::write(1, text, static_cast<std::uint16_t>(length));
        if (done.failed || done.ax == 0)
            return; // nowhere left to report it
        text += done.ax;
        length -= done.ax;
    }
}

} // namespace

void write_stdout(const char* text, std::size_t length)
{
    // DOS itself translates nothing, also not into a redirected file.
    put_with_crlf(text, length, put);
}

} // namespace tovra
