// save_stream and standard output on Windows, over the C runtime's
// low-level file calls in binary mode, opened through their wide-character
// forms so that any Unicode path works.
#include "console.h"
#include "crlf.h"
#include "save_stream.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdlib>

namespace tovra {
namespace {

// The UTF-8 path as UTF-16, in memory the caller frees; nullptr where it
// is not valid UTF-8 or memory is short.
wchar_t* to_wide(const char* path)
{
    const int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (count <= 0)
        return nullptr;
    wchar_t* wide = static_cast<wchar_t*>(std::malloc(static_cast<std::size_t>(count) * sizeof(wchar_t)));
    if (wide != nullptr)
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, count);
    return wide;
}

bool is_separator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool is_letter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// A colon anywhere but after a drive letter ("C:", "\\?\C:") names an
// alternate data stream or a device, never an ordinary file: such a name
// is opened where it exists, never created.
bool names_no_ordinary_file(const wchar_t* path)
{
    const bool prefixed = is_separator(path[0]) && is_separator(path[1]) && (path[2] == L'?' || path[2] == L'.')
        && is_separator(path[3]);
    const std::size_t drive_colon = prefixed ? 5 : 1;
    for (std::size_t i = 0; path[i] != L'\0'; ++i) {
        if (path[i] == L':' && !(i == drive_colon && is_letter(path[i - 1])))
            return true;
    }
    return false;
}

} // namespace

int open(save_stream& stream, const char* path)
{
    wchar_t* wide = to_wide(path);
    if (wide == nullptr)
        return -1;
    // Binary, never truncating, never appending. Where the file cannot be
    // opened, _O_EXCL creates it only where no file of that name exists.
    int fd = _wopen(wide, _O_RDWR | _O_BINARY);
    if (fd < 0 && !names_no_ordinary_file(wide))
        fd = _wopen(wide, _O_RDWR | _O_BINARY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
    std::free(wide);
    if (fd < 0)
        return -1;
    stream.handle = fd;
    return 0;
}

int seek(save_stream& stream, std::uint32_t offset)
{
    // Only a file on a disk has positions. NUL, a serial port or the
    // console would take the seek and then give no byte, or wait on the
    // device: a device is no save, as DOS reports it too.
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(stream.handle))) != FILE_TYPE_DISK)
        return -1;
    return _lseeki64(stream.handle, offset, SEEK_SET) < 0 ? -1 : 0;
}

int read_byte(save_stream& stream)
{
    unsigned char byte;
    return _read(stream.handle, &byte, 1) == 1 ? byte : -1;
}

int write_byte(save_stream& stream, int value)
{
    const unsigned char byte = static_cast<unsigned char>(value);
    return _write(stream.handle, &byte, 1) == 1 ? byte : -1;
}

int commit(save_stream& stream)
{
    // FlushFileBuffers on the handle beneath: _write holds nothing back.
    return _commit(stream.handle) == 0 ? 0 : -1;
}

int close(save_stream& stream)
{
    return _close(stream.handle) == 0 ? 0 : -1;
}

namespace {

// A console shows UTF-16 (WriteConsoleW); anything else, a file or a pipe,
// takes the UTF-8 bytes as they are.
void put(const char* text, std::size_t length)
{
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    if (GetConsoleMode(out, &mode)) {
        wchar_t wide[512];
        while (length > 0) {
            // Pieces end on a character's first byte, never inside it.
            const std::size_t most = length < 384 ? length : 384;
            std::size_t piece = most;
            while (piece > 0 && piece < length && (static_cast<unsigned char>(text[piece]) & 0xC0) == 0x80)
                --piece;
            if (piece == 0)
                piece = most; // not UTF-8 after all: let the console cope
            const int count = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(piece), wide, 512);
            DWORD written;
            WriteConsoleW(out, wide, static_cast<DWORD>(count), &written, nullptr);
            text += piece;
            length -= piece;
        }
        return;
    }
    while (length > 0) {
        DWORD written = 0;
        if (!WriteFile(out, text, static_cast<DWORD>(length), &written, nullptr) || written == 0)
            return; // nowhere left to report it
        text += written;
        length -= written;
    }
}

} // namespace

void write_stdout(const char* text, std::size_t length)
{
    put_with_crlf(text, length, put);
}

} // namespace tovra
