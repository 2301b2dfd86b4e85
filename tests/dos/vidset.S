# VIDSET.EXE for the display tests: sets up the display before zum so that what
# zum does to it shows afterwards. Its tail holds words, each one letter and its
# argument:
#   P      load a palette no adapter starts with (registers 3Fh down to 30h, the
#          overscan register 3Fh; INT 10h function 1002h)
#   Shhhh  set the cursor shape to the four hexadecimal digits (INT 10h function 01h)
#include "tests/dos/tiny_exe.inc"

        .globl  start
start:
        cld
        mov     $0x81, %si
next:   lodsb
        cmp     $' ', %al
        je      next
        cmp     $'P', %al
        je      palette
        cmp     $'S', %al
        je      shape
        mov     $0x4C00, %ax            # the carriage return, or a word it does not know
        int     $0x21

palette:
        mov     $0x1002, %ax
        mov     $scrambled, %dx
        int     $0x10
        jmp     next

shape:  xor     %bx, %bx
        mov     $4, %cx
1:      lodsb
        sub     $'0', %al
        cmp     $9, %al
        jbe     2f
        and     $0xDF, %al              # a to f as A to F
        sub     $'A' - '0' - 10, %al
2:      shl     $4, %bx
        or      %al, %bl
        loop    1b
        mov     %bx, %cx
        mov     $0x0100, %ax
        int     $0x10
        jmp     next

scrambled:
        .byte   0x3F, 0x3E, 0x3D, 0x3C, 0x3B, 0x3A, 0x39, 0x38
        .byte   0x37, 0x36, 0x35, 0x34, 0x33, 0x32, 0x31, 0x30, 0x3F

        .section .note.GNU-stack, "", @progbits
