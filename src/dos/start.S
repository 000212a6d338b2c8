// Entry of the .COM image. DOS loads it at offset 0x100 of one segment
// shared by code, data and stack (CS = DS = ES = SS = the PSP), with SP near
// the segment's top, whether or not its block reaches that far: the loader
// checks only that the image fits.
    .code16
    .section .startup, "ax"
    .globl _start
_start:
    // Nothing past the image is touched before the block is known to hold
    // the uninitialised data and the stack: PSP offset 2 holds the segment
    // just past it. Short, the program writes nowhere but to the console.
    movw %cs, %ax
    addw $__paragraphs_needed, %ax
    cmpw %ax, 2
    jb short_of_memory
    // The stack inside the block, just past .bss; the compiled code uses
    // 32-bit registers, so the upper half of ESP is cleared with it.
    movl $__stack_top, %esp
    cld
    // DOS does not clear memory: .bss holds whatever was there before.
    movw $__bss_start, %di
    movw $__bss_size, %cx
    xorb %al, %al
    rep stosb
    calll dos_start     // never returns: it ends the process
short_of_memory:
    // A stack in the command tail's bytes, below the image and inside the
    // block, for the two calls that remain.
    movw $0x100, %sp
    movw $not_enough_memory, %dx
    movb $0x09, %ah     // the text up to '$' to standard output
    int $0x21
    movw $0x4C01, %ax
    int $0x21
not_enough_memory:
    .ascii "\r\nNot enough memory\r\n$"
