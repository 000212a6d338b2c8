#include "starter.h"

#include <windows.h>

#include <tlhelp32.h>

#include <cstddef>
#include <cstring>

namespace tovra {
namespace {

// The id of the process that started this one; 0 where it cannot be told.
DWORD parent_id()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    const DWORD self = GetCurrentProcessId();
    DWORD parent = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == self) {
            parent = entry.th32ParentProcessID;
            break;
        }
    }
    CloseHandle(snapshot);
    return parent;
}

// The subsystem in the header of the program file at path: 2 for a window
// program (Explorer), 3 for a console one (cmd, start); 0 where unreadable.
WORD subsystem_of(const wchar_t* path)
{
    const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    unsigned char head[4096];
    DWORD got = 0;
    const BOOL read = ReadFile(file, head, sizeof head, &got, nullptr);
    CloseHandle(file);
    if (!read || got < sizeof(IMAGE_DOS_HEADER))
        return 0;
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, head, sizeof dos);
    // The optional header's subsystem lies at the same offset in 32-bit
    // and 64-bit programs.
    const std::size_t at = static_cast<std::size_t>(dos.e_lfanew) + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER)
        + offsetof(IMAGE_OPTIONAL_HEADER64, Subsystem);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 || at + sizeof(WORD) > got
        || std::memcmp(head + dos.e_lfanew, "PE\0\0", 4) != 0)
        return 0;
    WORD subsystem;
    std::memcpy(&subsystem, head + at, sizeof subsystem);
    return subsystem;
}

} // namespace

bool started_by_a_window_program()
{
    const DWORD id = parent_id();
    if (id == 0)
        return false;
    const HANDLE parent = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (parent == nullptr)
        return GetLastError() == ERROR_INVALID_PARAMETER; // no process of that id: gone
    bool result = false;
    FILETIME parent_start, self_start, unused[3];
    DWORD code = 0;
    if (GetProcessTimes(parent, &parent_start, &unused[0], &unused[1], &unused[2])
        && GetProcessTimes(GetCurrentProcess(), &self_start, &unused[0], &unused[1], &unused[2])
        && CompareFileTime(&parent_start, &self_start) > 0) {
        result = true; // a later process has the id: the starter is gone
    } else if (GetExitCodeProcess(parent, &code) && code != STILL_ACTIVE) {
        result = true;
    } else {
        static wchar_t image[32768];
        DWORD size = sizeof image / sizeof image[0];
        result = QueryFullProcessImageNameW(parent, 0, image, &size) && subsystem_of(image) == IMAGE_SUBSYSTEM_WINDOWS_GUI;
    }
    CloseHandle(parent);
    return result;
}

} // namespace tovra
