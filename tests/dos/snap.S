# SNAP.EXE for the DOS tests: run right after zum, it saves what zum left behind
# into C:\SNAP.BIN:
#      0  the cursor of page 0 (row, column), its shape (start, end line), the video mode
#      5  the current drive letter, ":\" and directory, ended by a zero byte, in 68 bytes
#     73  the 4,000 bytes of the text buffer of the mode: B000h in mode 7, B800h otherwise
#   4073  the 4,000 bytes at the other of the two segments
#   8073  the sixteen palette registers and the overscan register as INT 10h function
#         1009h reads them back; FFh in each where the adapter does not answer it
#   8090  the length of what VIDLOG.EXE recorded (a word, 0 when it is not resident),
#         then its records as they lie in its memory
#include "tests/dos/tiny_exe.inc"

        .set    STATE, 73
        .set    PALETTE, 8073

        .globl  start
start:
        cld
        movw    $0, log_length                  # memory past the image is not cleared
        # What the recorder holds is taken first, before this program's own calls
        # add to it.
        mov     $0x3510, %ax
        int     $0x21
        cmpl    $0x4C444956, %es:-8(%bx)        # "VIDL"
        jne     1f
        cmpl    $0x3130474F, %es:-4(%bx)        # "OG01"
        jne     1f
        mov     %es:-12(%bx), %si               # the first record
        mov     %es:-10(%bx), %di               # where the pointer to the next free one is
        mov     %es:(%di), %cx
        sub     %si, %cx
        mov     %cx, log_length
        mov     %si, log_start
        mov     %es, log_segment
1:      push    %ds
        pop     %es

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

        mov     $palette, %di
        mov     $17, %cx
        mov     $0xFF, %al
        rep stosb
        mov     $0x1009, %ax
        mov     $palette, %dx
        int     $0x10

        mov     $0x3C, %ah
        xor     %cx, %cx
        mov     $file_name, %dx
        int     $0x21
        jc      done
        mov     %ax, %bx
        mov     $STATE, %cx
        mov     $state, %dx
        call    write
        mov     $0xB800, %ax
        mov     $0xB000, %dx
        cmpb    $7, state+4
        jne     2f
        xchg    %ax, %dx
2:      push    %dx
        call    write_buffer
        pop     %ax
        call    write_buffer
        mov     $17, %cx
        mov     $palette, %dx
        call    write
        mov     $2, %cx
        mov     $log_length, %dx
        call    write
        mov     log_length, %cx
        jcxz    3f
        push    %ds
        mov     log_segment, %dx
        mov     log_start, %ax
        mov     %dx, %ds
        mov     %ax, %dx
        call    write
        pop     %ds
3:      mov     $0x3E, %ah
        int     $0x21
done:   mov     $0x4C00, %ax
        int     $0x21

# The 4,000 bytes at segment AX into the file BX.
write_buffer:
        push    %ds
        mov     %ax, %ds
        xor     %dx, %dx
        mov     $4000, %cx
        call    write
        pop     %ds
        ret

# CX bytes at DS:DX into the file BX.
write:  mov     $0x40, %ah
        int     $0x21
        ret

file_name:
        .asciz  "C:\\SNAP.BIN"

        .bss
state:  .space  STATE
palette:
        .space  17
log_length:
        .space  2
log_start:
        .space  2
log_segment:
        .space  2

        .section .note.GNU-stack, "", @progbits
