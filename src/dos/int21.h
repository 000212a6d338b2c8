// The DOS services the tool uses, each one INT 21h call. Every call gives
// AX and whether DOS set the carry flag, its sign of failure. Pointers are
// offsets into the program's one segment, which DS and ES already address.
#ifndef TOVRA_DOS_INT21_H
#define TOVRA_DOS_INT21_H

#include <cstdint>

namespace dos {

struct result {
    std::uint16_t ax, cx, dx; // as DOS left them
    bool failed;              // the carry flag
};

inline std::uint16_t offset_of(const void* p)
{
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

// AX, BX, CX and DX in; AX, CX, DX and the carry flag out. All four are
// in-out operands, since some calls change them (the seek returns DX:AX).
inline result call(std::uint16_t ax, std::uint16_t bx, std::uint16_t cx, std::uint16_t dx)
{
    bool carry;
    asm volatile("int $0x21"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=@ccc"(carry)
                 :
                 : "memory");
    return {ax, cx, dx, carry};
}

// The shorter forms leave unset the registers that the call does not
// read: DOS keeps every register that a call does not answer in.
// AX and DX (a name or a buffer) in.
inline result call_with_dx(std::uint16_t ax, std::uint16_t dx)
{
    bool carry;
    std::uint16_t cx;
    asm volatile("int $0x21" : "+a"(ax), "=c"(cx), "+d"(dx), "=@ccc"(carry) : : "memory");
    return {ax, cx, dx, carry};
}

// AX alone in.
inline result call_with_ax(std::uint16_t ax)
{
    bool carry;
    std::uint16_t cx, dx;
    asm volatile("int $0x21" : "+a"(ax), "=c"(cx), "=d"(dx), "=@ccc"(carry) : : "memory");
    return {ax, cx, dx, carry};
}

// AX, CX (attributes) and DX (a name) in.
inline result call_with_cx_dx(std::uint16_t ax, std::uint16_t cx, std::uint16_t dx)
{
    bool carry;
    asm volatile("int $0x21" : "+a"(ax), "+c"(cx), "+d"(dx), "=@ccc"(carry) : : "memory");
    return {ax, cx, dx, carry};
}

// AX and BX (a handle) in.
inline result call_with_bx(std::uint16_t ax, std::uint16_t bx)
{
    bool carry;
    std::uint16_t cx, dx;
    asm volatile("int $0x21" : "+a"(ax), "=c"(cx), "=d"(dx), "=@ccc"(carry) : "b"(bx) : "memory");
    return {ax, cx, dx, carry};
}

// AX, SI (a name) and DI (a buffer) in.
inline result call_with_si_di(std::uint16_t ax, const void* si, void* di)
{
    bool carry;
    std::uint16_t cx, dx;
    asm volatile("int $0x21"
                 : "+a"(ax), "=c"(cx), "=d"(dx), "=@ccc"(carry)
                 : "S"(offset_of(si)), "D"(offset_of(di))
                 : "memory");
    return {ax, cx, dx, carry};
}

inline result open_read_write(const char* path) { return call_with_dx(0x3D02, offset_of(path)); }
inline result open_read_only(const char* path) { return call_with_dx(0x3D00, offset_of(path)); }
// 4300h: the attributes in CX (bit 0: read-only).
inline result get_attributes(const char* path) { return call_with_dx(0x4300, offset_of(path)); }
// 4400h: the handle's device information in DX (bit 7: a character device).
inline result device_info(std::uint16_t handle) { return call_with_bx(0x4400, handle); }
inline bool is_char_device(std::uint16_t handle) { return (device_info(handle).dx & 0x80) != 0; }
// 60h: the name made canonical, into 128 bytes: the drive, the folders
// from the root, . and .. taken away ("A:\SUB\S.DAT").
inline result canonical_name(const char* path, char* canonical) { return call_with_si_di(0x6000, path, canonical); }
// 5Bh with CX 0: a new file with no attribute.
inline result create_new(const char* path) { return call_with_cx_dx(0x5B00, 0, offset_of(path)); }
inline result seek_from_start(std::uint16_t handle, std::uint32_t offset)
{
    return call(0x4200, handle, static_cast<std::uint16_t>(offset >> 16), static_cast<std::uint16_t>(offset));
}
inline result read(std::uint16_t handle, void* buffer, std::uint16_t count)
{
    return call(0x3F00, handle, count, offset_of(buffer));
}
// 68h, DOS 3.3 and later: writes the file's buffers and directory entry.
inline result commit(std::uint16_t handle) { return call_with_bx(0x6800, handle); }
inline result close(std::uint16_t handle) { return call_with_bx(0x3E00, handle); }
inline void set_transfer_area(void* area) { call_with_dx(0x1A00, offset_of(area)); }
// CX 0: normal, read-only and archived files; no folders, hidden or
// system files.
inline result find_first(const char* pattern) { return call_with_cx_dx(0x4E00, 0, offset_of(pattern)); }
inline result find_next() { return call_with_ax(0x4F00); }

[[noreturn]] inline void exit(int status)
{
    asm volatile("int $0x21" : : "a"(0x4C00 | (status & 0xFF)));
    __builtin_unreachable();
}

} // namespace dos

#endif
