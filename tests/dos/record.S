# PKZIP.EXE for the DOS tests (DOSBox and FreeDOS): in place of the archiver, it records what it was
# given and changes nothing. Each run appends records to C:\PKZIP.LOG, each a tag
# byte, a 16-bit length and that many bytes:
#   T  the command tail: its count byte and the bytes up to the carriage return
#   D  the current drive letter, ":\" and the current directory
#   I  a piece of standard input (the comment, through the redirection)
#   N  standard input is a device: nothing is read from it
#   S  the 4,000 bytes of the text buffer as the child found it: at B000h in mode 7,
#      at B800h in the others
#   C  the cursor of page 0 (row, column), its shape (start, end line), the video mode
#   E  the end of the run
# It writes nothing to the screen, and it never sets an archive's comment: the
# host checks the comment it received.
#
# Built with LEAVE_64K_LIMITS, it first leaves DS, ES, FS and GS with limits of
# 64 KiB, as a program that moved memory through HIMEM.SYS or the BIOS may: a brief
# switch to protected mode loads them from a descriptor of that limit, and back in
# real mode they get their values again but keep the limit.
#include "tests/dos/tiny_exe.inc"

        .globl  start
start:
        cld
#ifdef LEAVE_64K_LIMITS
        smsw    %ax
        test    $1, %al
        jnz     1f                      # under a virtual 8086 monitor: no switch
        push    %ds
        push    %es
        push    %fs
        push    %gs
        xorl    %eax, %eax
        mov     %cs, %ax
        shll    $4, %eax
        addl    $limits_gdt, %eax
        movl    %eax, limits_gdtr+2
        cli
        lgdtl   limits_gdtr
        movl    %cr0, %eax
        orb     $1, %al
        movl    %eax, %cr0
        jmp     2f
2:      mov     $8, %bx
        mov     %bx, %ds
        mov     %bx, %es
        mov     %bx, %fs
        mov     %bx, %gs
        andb    $0xFE, %al
        movl    %eax, %cr0
        jmp     3f
3:      pop     %gs
        pop     %fs
        pop     %es
        pop     %ds
        sti
1:
#endif
        mov     $log_name, %dx
        mov     $0x3D01, %ax            # open for writing
        int     $0x21
        jnc     1f
        mov     $0x3C, %ah              # or make it
        xor     %cx, %cx
        int     $0x21
        jc      done
1:      mov     %ax, log_handle
        mov     %ax, %bx
        mov     $0x4202, %ax            # to its end
        xor     %cx, %cx
        xor     %dx, %dx
        int     $0x21

        mov     $'T', %al
        xor     %cx, %cx
        mov     0x80, %cl
        add     $2, %cx                 # the count byte and the carriage return
        mov     $0x80, %si
        call    record

        mov     $0x19, %ah
        int     $0x21
        add     $'A', %al
        mov     %al, path
        movw    $0x5C3A, path+1         # ":\"
        mov     $0x47, %ah
        xor     %dl, %dl
        mov     $path+3, %si
        int     $0x21
        mov     $path, %di
        mov     $0xFFFF, %cx
        xor     %al, %al
        repne scasb
        mov     %di, %cx
        sub     $path+1, %cx
        mov     $path, %si
        mov     $'D', %al
        call    record

        mov     $0x4400, %ax            # is standard input a device?
        xor     %bx, %bx
        int     $0x21
        test    $0x80, %dl
        jz      2f
        mov     $'N', %al
        xor     %cx, %cx
        call    record
        jmp     screen
2:      mov     $0x3F, %ah
        xor     %bx, %bx
        mov     $512, %cx
        mov     $buffer, %dx
        int     $0x21
        jc      screen
        or      %ax, %ax
        jz      screen
        mov     %ax, %cx
        mov     $buffer, %si
        mov     $'I', %al
        call    record
        jmp     2b

screen: mov     $0x0300, %ax
        xor     %bx, %bx
        int     $0x10
        mov     %dh, cursor
        mov     %dl, cursor+1
        mov     %ch, cursor+2
        mov     %cl, cursor+3
        mov     $0x0F, %ah
        int     $0x10
        mov     %al, cursor+4
        mov     $'C', %al
        mov     $5, %cx
        mov     $cursor, %si
        call    record
        mov     $'S', %al
        mov     $4000, %cx
        call    header
        mov     $4000, %cx
        push    %ds
        mov     $0xB800, %ax
        cmpb    $7, cursor+4
        jne     3f
        mov     $0xB000, %ax
3:      mov     %ax, %ds
        xor     %dx, %dx
        mov     $0x40, %ah
        int     $0x21
        pop     %ds
        mov     $'E', %al
        xor     %cx, %cx
        call    record

        mov     log_handle, %bx
        mov     $0x3E, %ah
        int     $0x21
done:   mov     $0x4C00, %ax
        int     $0x21

# A record: tag AL, CX bytes at DS:SI.
record: push    %si
        push    %cx
        call    header
        pop     %cx
        pop     %dx
        jcxz    1f
        mov     $0x40, %ah
        int     $0x21
1:      ret

# The tag AL and the length CX, written; BX the log afterwards.
header: mov     %al, head
        mov     %cx, head+1
        mov     log_handle, %bx
        mov     $3, %cx
        mov     $head, %dx
        mov     $0x40, %ah
        int     $0x21
        ret

log_name:
        .asciz  "C:\\PKZIP.LOG"
#ifdef LEAVE_64K_LIMITS
        .p2align 3
limits_gdt:
        .quad   0
        .word   0xFFFF, 0x0000          # limit FFFFh, base 0
        .byte   0x00, 0x92, 0x00, 0x00  # present data, writable; byte granularity, 16-bit
limits_gdtr:
        .word   15
        .long   0
#endif

        .bss
log_handle:
        .space  2
head:   .space  3
cursor: .space  5
path:   .space  72
buffer: .space  512

        .section .note.GNU-stack, "", @progbits
