// save_stream and standard output on POSIX systems (Linux, macOS, the
// BSDs), straight on the system calls: no buffering, so every byte is in
// the file, or on standard output, as soon as its call returns.
#include "console.h"
#include "save_stream.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace tovra {
namespace {

// The shell hands a pattern that matched nothing (SAVE*.DAT in a folder
// with no save yet) to the program as it is: such a word names no file to
// create, or every later run would find an empty "save" of that name.
bool is_pattern(const char* path)
{
    return std::strpbrk(path, "*?") != nullptr;
}

} // namespace

int open(save_stream& stream, const char* path)
{
    // O_NOCTTY: a terminal named as the save file must not become ours.
    int fd = ::open(path, O_RDWR | O_NOCTTY);
    if (fd < 0 && !is_pattern(path)) {
        // O_EXCL: a file that exists but refused read-write access is
        // never replaced, and a dangling symbolic link creates nothing.
        fd = ::open(path, O_RDWR | O_NOCTTY | O_CREAT | O_EXCL, 0666);
    }
    if (fd < 0)
        return -1;
    stream.handle = fd;
    return 0;
}

int seek(save_stream& stream, std::uint32_t offset)
{
    return ::lseek(stream.handle, static_cast<off_t>(offset), SEEK_SET) < 0 ? -1 : 0;
}

int read_byte(save_stream& stream)
{
    unsigned char byte;
    ssize_t got;
    do
        got = ::read(stream.handle, &byte, 1);
    while (got < 0 && errno == EINTR);
    return got == 1 ? byte : -1;
}

int write_byte(save_stream& stream, int value)
{
    const unsigned char byte = static_cast<unsigned char>(value);
    ssize_t put;
    do
        put = ::write(stream.handle, &byte, 1);
    while (put < 0 && errno == EINTR);
    return put == 1 ? byte : -1;
}

int commit(save_stream& stream)
{
    // close reports no failed write-back on Linux; this does. The file's
    // size never changes, so the data alone needs to reach the disk.
#if defined(_POSIX_SYNCHRONIZED_IO) && _POSIX_SYNCHRONIZED_IO > 0
    return ::fdatasync(stream.handle) == 0 ? 0 : -1;
#else
    return ::fsync(stream.handle) == 0 ? 0 : -1;
#endif
}

int close(save_stream& stream)
{
    // Not retried on EINTR: the descriptor is gone whatever close returned.
    return ::close(stream.handle) == 0 ? 0 : -1;
}

void write_stdout(const char* text, std::size_t length)
{
    // Newlines need no translation here. A failing standard output has no
    // one left to tell, so the text is dropped and the status stands.
    while (length > 0) {
        const ssize_t put = ::write(STDOUT_FILENO, text, length);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return;
        text += put;
        length -= static_cast<std::size_t>(put);
    }
}

} // namespace tovra
