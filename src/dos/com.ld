/* A flat .COM image: everything in one segment from offset 0x100 on. */
OUTPUT_FORMAT(binary)
ENTRY(_start)

SECTIONS
{
    psp_command_tail = 0x80;
    . = 0x100;
    .text : {
        *(.startup)
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    /* No start-up code runs static constructors: there must be none. */
    .init_array : { *(.init_array*) *(.ctors*) }
    __image_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }
    __bss_size = __bss_end - __bss_start;
    /* The stack: 2 KB past .bss, several times what the deepest call needs,
       for the interrupt handlers and resident programs that run on it. */
    __stack_top = ALIGN(__bss_end, 2) + 2048;
    __paragraphs_needed = (__stack_top + 15) / 16;
    /DISCARD/ : {
        *(.eh_frame*) *(.comment) *(.note*) *(.gnu*)
    }
    ASSERT(SIZEOF(.init_array) == 0, "static constructors are not run on DOS")
    ASSERT(__image_end <= 0x100 + 2816, "TOVRA.COM exceeds 2,816 bytes")
    ASSERT(__stack_top <= 0x10000, "no room left for the stack")
}
