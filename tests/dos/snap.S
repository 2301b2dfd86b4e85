# SNAP.EXE for the DOSBox tests: run right after zum, it saves what zum left behind
# into C:\SNAP.BIN: the cursor of page 0 (row, column), its shape (start, end line),
# the video mode, then the current drive letter, ":\" and directory ended by a zero
# byte in 68 bytes, then the 4,000 bytes of the text buffer at B800h.
#include "tiny_exe.inc"

        .globl  start
start:
        cld
        mov     $0x0300, %ax
        xor     %bx, %bx
        int     $0x10
        mov     %dh, state
        mov     %dl, state+1
        mov     %ch, state+2
        mov     %cl, state+3
        mov     $0x0F, %ah
        int     $0x10
        mov     %al, state+4
        mov     $0x19, %ah
        int     $0x21
        add     $'A', %al
        mov     %al, state+5
        movw    $0x5C3A, state+6
        mov     $0x47, %ah
        xor     %dl, %dl
        mov     $state+8, %si
        int     $0x21

        mov     $0x3C, %ah
        xor     %cx, %cx
        mov     $file_name, %dx
        int     $0x21
        jc      done
        mov     %ax, %bx
        mov     $0x40, %ah
        mov     $73, %cx
        mov     $state, %dx
        int     $0x21
        push    %ds
        mov     $0xB800, %ax
        mov     %ax, %ds
        xor     %dx, %dx
        mov     $4000, %cx
        mov     $0x40, %ah
        int     $0x21
        pop     %ds
        mov     $0x3E, %ah
        int     $0x21
done:   mov     $0x4C00, %ax
        int     $0x21

file_name:
        .asciz  "C:\\SNAP.BIN"

        .bss
state:  .space  73

        .section .note.GNU-stack, "", @progbits
