// read_resources EXE: prints what Windows reads from EXE's resources, one
// "name=value" a line: the version resource through GetFileVersionInfoW,
// then the embedded application manifest.
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

// Looks in a single language and code page block, so a string stored only under another one prints
// no line, just as a missing or empty one does.
void print_string(const std::vector<char>& info, const wchar_t* name)
{
    wchar_t query[64];
    // The prefix takes 25 characters and the longest name passed in 14, so 39 and the terminator
    // fit in 64.
    swprintf(query, 64, L"\\StringFileInfo\\040904B0\\%ls", name);
    void* value = nullptr;
    UINT length = 0;
    // The value points into info's own buffer: nothing to free, but info must outlive it.
    if (VerQueryValueW(info.data(), query, &value, &length) && length > 0)
        std::printf("%ls=%ls\n", name, static_cast<const wchar_t*>(value));
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    if (argc != 2)
        return 2;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    if (size == 0)
        return 1;
    std::vector<char> info(size);
    if (!GetFileVersionInfoW(argv[1], 0, size, info.data()))
        return 1;
    void* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(info.data(), L"\\", &fixed, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* version = static_cast<const VS_FIXEDFILEINFO*>(fixed);
        // Each DWORD packs two 16-bit parts, high word first: 0x00010002 and 0x00030000 print as
        // 1.2.3.0.
        std::printf("fixed=%d.%d.%d.%d\n", HIWORD(version->dwFileVersionMS), LOWORD(version->dwFileVersionMS),
                    HIWORD(version->dwFileVersionLS), LOWORD(version->dwFileVersionLS));
    }
    for (const wchar_t* name : {L"ProductName", L"ProductVersion", L"FileVersion", L"LegalCopyright"})
        print_string(info, name);

    // Mapped as data, so none of the EXE's code runs.
    const HMODULE module = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    const HRSRC found = module != nullptr ? FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) : nullptr;
    if (found != nullptr) {
        const HGLOBAL loaded = LoadResource(module, found);
        // Resource bytes carry no terminator, so their size bounds the print.
        std::printf("manifest=%.*s\n", static_cast<int>(SizeofResource(module, found)),
                    static_cast<const char*>(LockResource(loaded)));
    }
    std::fflush(stdout);
    return 0;
}
