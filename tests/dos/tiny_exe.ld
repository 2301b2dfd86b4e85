/* A small DOS .EXE whose code runs as a .COM would: the MZ header (tiny_exe.inc)
   puts CS and SS on the program segment prefix and IP at 100h, so the code is linked
   at 100h and the 32-byte header just before it. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(start)
SECTIONS
{
    . = 0xE0;
    .header : { KEEP(*(.header)) }
    . = 0x100;
    .text : { *(.text) *(.rodata*) *(.data) }
    __end = .;
    .bss (NOLOAD) : { *(.bss) . = ALIGN(16); . += 1024; __stack_top = .; }
    __mz_last = (__end - 0xE0) % 512;
    __mz_pages = (__end - 0xE0 + 511) / 512;
    __mz_min = (__stack_top - __end + 15) / 16;
    /DISCARD/ : { *(.note*) *(.comment) }
}
