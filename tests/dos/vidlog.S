# VIDLOG.EXE for the display tests: it stays resident and records every INT 10h
# call made through the vector table after it, for SNAP.EXE to save. The calls
# are what the display set-up decided: which adapter it asked about, the cursor
# shapes it set, the palette it loaded, and when (a slow clear means it waited for
# the retrace before each cell). Each record is 48 bytes:
#    0  AX, BX, CX, DX and ES as the caller gave them
#   10  the caller's CS
#   12  the low word of the BIOS tick count at the call
#   14  AX, BX, CX and DX as the BIOS gave them back
#   24  for function 1002h (load the palette), the 17 bytes at ES:DX
# Once 400 calls are recorded, further calls pass through unrecorded.
# SNAP.EXE finds the recorder through the INT 10h vector: the eight bytes before the
# handler read "VIDLOG01", and the two words before those give the offset of the
# first record and that of the pointer to the next free one, in the handler's segment.
#include "tests/dos/tiny_exe.inc"

        .set    RECORD, 48
        .set    RECORDS, 400

        .globl  start
start:  jmp     install

        .word   records
        .word   next
        .ascii  "VIDLOG01"
handler:
        push    %bx
        push    %bp
        mov     %sp, %bp                # BP+2 the caller's BX, BP+4 IP, BP+6 CS
        mov     %cs:next, %bx
        cmp     $records_end, %bx
        jb      1f
        pop     %bp
        pop     %bx
        ljmp    *%cs:old10
1:      addw    $RECORD, %cs:next
        mov     %ax, %cs:(%bx)
        push    %ax
        mov     2(%bp), %ax
        mov     %ax, %cs:2(%bx)
        mov     %cx, %cs:4(%bx)
        mov     %dx, %cs:6(%bx)
        mov     %es, %cs:8(%bx)
        mov     6(%bp), %ax
        mov     %ax, %cs:10(%bx)
        push    %ds
        mov     $0x40, %ax
        mov     %ax, %ds
        mov     0x6C, %ax
        mov     %ax, %cs:12(%bx)
        pop     %ds
        pop     %ax
        cmp     $0x1002, %ax
        jne     2f
        pushf
        push    %si
        push    %di
        push    %cx
        push    %ds
        push    %es
        push    %es
        pop     %ds
        mov     %dx, %si
        push    %cs
        pop     %es
        lea     24(%bx), %di
        mov     $17, %cx
        cld
        rep movsb
        pop     %es
        pop     %ds
        pop     %cx
        pop     %di
        pop     %si
        popf
        # The BIOS gets the caller's BX and flags; the stack keeps the record's offset.
2:      xchg    %bx, 2(%bp)
        pushw   8(%bp)
        mov     (%bp), %bp
        lcall   *%cs:old10
        push    %bp
        mov     %sp, %bp                # BP+2 the BP saved at the entry, BP+4 the record
        xchg    %bx, 4(%bp)             # BX the record, BP+4 the BX given back
        mov     %ax, %cs:14(%bx)
        mov     %cx, %cs:18(%bx)
        mov     %dx, %cs:20(%bx)
        push    %ax
        mov     4(%bp), %ax
        mov     %ax, %cs:16(%bx)
        pop     %ax
        pop     %bp
        popw    %cs:scratch             # a pop leaves the flags alone
        pop     %bx
        lret    $2                      # with the flags the BIOS gave back

old10:  .word   0, 0
next:   .word   records
scratch:
        .word   0

install:
        mov     $0x3510, %ax
        int     $0x21
        mov     %bx, old10
        mov     %es, old10+2
        mov     $0x2510, %ax
        mov     $handler, %dx
        int     $0x21
        mov     $records_end+15, %dx    # paragraphs from the program segment prefix on
        mov     $4, %cl
        shr     %cl, %dx
        mov     $0x3100, %ax
        int     $0x21

        .bss
records:
        .space  RECORD * RECORDS
records_end:

        .section .note.GNU-stack, "", @progbits
