/* ZUM.COM: one segment from the program segment prefix up. DOS loads the image at
   offset 100h; the zeroed data and the stacks follow it, and the string areas lie
   above, in the memory DOS grants the program past __stack_top. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.start))
        *(.text .text.*)
    }
    __code_end = .;
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) .init_array .ctors))
        __init_array_end = .;
    }
    .data : { *(.data .data.*) }
    __image_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(16);
        __stack_bottom = .;
        . += 8192;
        __stack_top = .;
        __bss_end = .;
    }
    __image_paragraphs = (__stack_top + 15) / 16;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) *(.fini_array*) *(.dtors) }
}
