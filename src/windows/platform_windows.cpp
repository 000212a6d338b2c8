// save_stream and standard output on Windows, over the C runtime's
// low-level file calls in binary mode, opened through their wide-character
// forms so that any Unicode path works.
#include "console.h"
#include "crlf.h"
#include "save_stream.h"
#include "utf16.h"
#include "windows_path.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdlib>

namespace tovra {
namespace {

// A colon anywhere but after a drive letter ("C:", "\\?\C:") names an
// alternate data stream or a device, never an ordinary file.
bool names_no_ordinary_file(const wchar_t* path)
{
    const std::size_t drive_colon = prefix_length(path) + 1;
    for (std::size_t i = 0; path[i] != L'\0'; ++i) {
        if (path[i] == L':' && !(i == drive_colon && is_drive_letter(path[i - 1])))
            return true;
    }
    return false;
}

// Windows drops the trailing dots and spaces of a part of the path
// (new1.dat. opens new1.dat): a file made from such a name would bear
// another name than the one typed. A \\?\ or \??\ name is taken as it is.
bool changed_by_windows(const wchar_t* path)
{
    if (is_long_form(path))
        return false;
    std::size_t part = 0; // the length of the part up to i
    for (std::size_t i = 0;; ++i) {
        if (path[i] != L'\0' && !is_separator(path[i])) {
            ++part;
            continue;
        }
        const wchar_t last = part > 0 ? path[i - 1] : L'\0';
        const bool relative = (part == 1 && last == L'.') || (part == 2 && last == L'.' && path[i - 2] == L'.');
        if ((last == L'.' || last == L' ') && !relative)
            return true;
        if (path[i] == L'\0')
            return false;
        part = 0;
    }
}

// The stream of a name in the device namespace holds no handle: the volume
// or device was found, and let go again unread.
constexpr int device_namespace = -2;

// A name in the device namespace is no save, whatever GetFileType says of
// its handle (a volume is FILE_TYPE_DISK). It is only looked up, with no
// right to read or write, never created; seek then refuses it as it refuses
// any device.
int look_up_device(save_stream& stream, const wchar_t* name)
{
    const HANDLE found = CreateFileW(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     0, nullptr);
    if (found == INVALID_HANDLE_VALUE)
        return -1;
    CloseHandle(found);
    stream.handle = device_namespace;
    return 0;
}

} // namespace

int open(save_stream& stream, const char* path)
{
    wchar_t* wide = to_utf16(path);
    if (wide == nullptr)
        return -1;
    if (in_device_namespace(wide)) {
        const int found = look_up_device(stream, wide);
        std::free(wide);
        return found;
    }
    // Binary, never truncating, never appending. Where the file cannot be
    // opened, _O_EXCL creates it only where no file of that name exists,
    // and only where the new file would bear the name typed, as an
    // ordinary file.
    int fd = _wopen(wide, _O_RDWR | _O_BINARY);
    if (fd < 0 && !names_no_ordinary_file(wide) && !changed_by_windows(wide))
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
    if (stream.handle == device_namespace)
        return -1;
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
    if (stream.handle == device_namespace)
        return 0;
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
