// Entry of the .COM image. DOS loads it at offset 0x100 of one segment
// shared by code, data and stack (CS = DS = ES = SS = the PSP), with SP near
// the segment's top. The compiled code uses 32-bit registers, so the upper
// half of ESP must be cleared before the first push.
    .code16
    .section .startup, "ax"
    .globl _start
_start:
    cli
    movzwl %sp, %esp
    sti
    cld
    // DOS does not clear memory: .bss holds whatever was there before.
    movw $__bss_start, %di
    movw $__bss_size, %cx
    xorb %al, %al
    rep stosb
    calll dos_start     // never returns: it ends the process
    hlt
