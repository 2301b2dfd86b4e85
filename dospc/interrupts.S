# The PC's side of the DOS machine: software interrupts, chaining, the entry points
# that the vector table holds, the flat data segments, the coprocessor.
#
# The compiled code is 32-bit code run in real mode (its calls push 32-bit return
# addresses and it passes 32-bit arguments on the stack), so each routine here that
# C++ calls is entered with CALLL and leaves with RETL. CS always names the program's
# segment; DS may not (a software interrupt loads the caller's DS), so the routines
# reach their own variables through CS.

        .code16
        .text

# The register image (machine/machine.h, Regs): nine words and the carry byte.
        .set    REG_AX, 0
        .set    REG_BX, 2
        .set    REG_CX, 4
        .set    REG_DX, 6
        .set    REG_SI, 8
        .set    REG_DI, 10
        .set    REG_BP, 12
        .set    REG_DS, 14
        .set    REG_ES, 16
        .set    REG_CARRY, 18
        .set    REG_SIZE, 20

# What a routine pushes on entry (FLAGS, PUSHAL, DS, ES, FS, GS) and the return
# address put its first argument here.
        .set    SAVED, 2 + 32 + 8
        .set    ARG0, SAVED + 4
        .set    ARG1, SAVED + 8

.macro  save_all
        pushf
        pushal
        push    %ds
        push    %es
        push    %fs
        push    %gs
.endm

.macro  restore_all
        pop     %gs
        pop     %fs
        pop     %es
        pop     %ds
        popal
        popf
.endm

# Loads the registers from the image at EBX, DS last: the high halves are cleared,
# and the carry flag is the image's (a DOS function that reports nothing in it leaves
# it as it was given).
.macro  load_image
        btw     $0, REG_CARRY(%ebx)
        movzwl  REG_ES(%ebx), %eax
        mov     %ax, %es
        movzwl  REG_CX(%ebx), %ecx
        movzwl  REG_DX(%ebx), %edx
        movzwl  REG_SI(%ebx), %esi
        movzwl  REG_DI(%ebx), %edi
        movzwl  REG_BP(%ebx), %ebp
        pushw   REG_DS(%ebx)
        movzwl  REG_AX(%ebx), %eax
        movzwl  REG_BX(%ebx), %ebx
        pop     %ds
.endm

# void dos_int86(unsigned vector, Regs* regs)
#
# INT n with the registers of the image in and out. The stack (SS and all of ESP) and
# every 32-bit register are saved before the interrupt and loaded back after it with
# interrupts off: program execution under DOS 2 returns with another stack, and DOS
# returns some registers with their high halves cleared. A call made while another is
# in progress (from a handler) keeps the outer call's stack in its own frame.
        .globl  dos_int86
dos_int86:
        save_all
        pushl   %cs:int_stack_esp
        pushw   %cs:int_stack_ss
        movl    %esp, %cs:int_stack_esp
        movw    %ss, %cs:int_stack_ss
        movl    ARG0+6(%esp), %eax
        movb    %al, %cs:int_instruction+1
        movl    ARG1+6(%esp), %ebx
        jmp     1f                      # the patched instruction is fetched afresh
1:      load_image
int_instruction:
        .byte   0xCD, 0x00              # INT n, n patched above
        cli
        movw    %ax, %cs:int_result+REG_AX
        movw    %bx, %cs:int_result+REG_BX
        movw    %cx, %cs:int_result+REG_CX
        movw    %dx, %cs:int_result+REG_DX
        movw    %si, %cs:int_result+REG_SI
        movw    %di, %cs:int_result+REG_DI
        movw    %bp, %cs:int_result+REG_BP
        movw    %ds, %cs:int_result+REG_DS
        movw    %es, %cs:int_result+REG_ES
        setc    %cs:int_result+REG_CARRY
        movw    %cs:int_stack_ss, %ss
        movl    %cs:int_stack_esp, %esp
        popw    %cs:int_stack_ss
        popl    %cs:int_stack_esp
        movw    %cs:dos_program_seg, %ax
        mov     %ax, %ds
        mov     %ax, %es
        cld
        movl    ARG1(%esp), %edi
        mov     $int_result, %si
        mov     $REG_CARRY+1, %cx
        rep movsb %cs:(%si), %es:(%di)
        restore_all
        retl

# void dos_chain(unsigned handler, Regs* regs)
#
# Passes an interrupt on to a handler given as segment (high word) and offset (low
# word): the registers of the image, then PUSHF and a far call, as the interrupt
# itself would have entered it. The handler's IRET brings the flags back.
        .globl  dos_chain
dos_chain:
        save_all
        movl    ARG1(%esp), %ebx
        movl    ARG0(%esp), %eax
        pushfw
        pushw   %cs
        pushw   $1f
        pushl   %eax                    # the handler, entered by a far return
        load_image
        lretw
1:      pushal
        push    %ds
        push    %es
        movw    %cs:dos_program_seg, %ax
        mov     %ax, %ds
        movl    ARG1+36(%esp), %ebx
        movw    32(%esp), %ax
        movw    %ax, REG_AX(%ebx)
        movw    20(%esp), %ax
        movw    %ax, REG_BX(%ebx)
        movw    28(%esp), %ax
        movw    %ax, REG_CX(%ebx)
        movw    24(%esp), %ax
        movw    %ax, REG_DX(%ebx)
        movw    8(%esp), %ax
        movw    %ax, REG_SI(%ebx)
        movw    4(%esp), %ax
        movw    %ax, REG_DI(%ebx)
        movw    12(%esp), %ax
        movw    %ax, REG_BP(%ebx)
        movw    2(%esp), %ax
        movw    %ax, REG_DS(%ebx)
        movw    0(%esp), %ax
        movw    %ax, REG_ES(%ebx)
        addl    $36, %esp
        restore_all
        retl

# The entry points that the vector table holds: one per handler slot, each five bytes
# (the slot number pushed, then a near jump to the common part).
        .set    STUB_SIZE, 5
.macro  stub slot
        .byte   0x6A, \slot
        .byte   0xE9
        .word   handler_common - (. + 2)
.endm
        .globl  dos_handler_stubs
dos_handler_stubs:
        stub 0
        stub 1
        stub 2
        stub 3
        stub 4
        stub 5
        stub 6
        stub 7
        stub 8
        stub 9
        stub 10
        stub 11
        stub 12
        stub 13
        stub 14
        stub 15
        .globl  dos_iret_stub
dos_iret_stub:
        iret

# The interrupted code's stack, after PUSHAL and the four segment registers:
        .set    IN_GS, 0
        .set    IN_FS, 2
        .set    IN_ES, 4
        .set    IN_DS, 6
        .set    IN_EDI, 8
        .set    IN_ESI, 12
        .set    IN_EBP, 16
        .set    IN_ESP, 20
        .set    IN_EBX, 24
        .set    IN_EDX, 28
        .set    IN_ECX, 32
        .set    IN_EAX, 36
        .set    IN_SLOT, 40
        .set    IN_FLAGS, 46

# Saves everything the handler touches, moves to the program's own stack unless the
# program was interrupted on it (DOS calls INT 24h on its own stack, and the keyboard
# interrupt may come at any moment), hands the handler a register image of the
# interrupted code, writes the image back and returns with IRET.
handler_common:
        pushal
        push    %ds
        push    %es
        push    %fs
        push    %gs
        cld
        mov     %ss, %ax
        mov     %ax, %fs                # FS:SI: the interrupted code's stack
        movzwl  %sp, %esi
        movw    %cs:dos_program_seg, %ax
        mov     %ax, %ds
        mov     %ax, %es
        mov     %fs, %bx
        cmp     %ax, %bx
        je      1f
        mov     %ax, %ss
        movl    $handler_stack_top, %esp
1:      push    %fs
        push    %si
        subl    $REG_SIZE, %esp
        movl    %esp, %edi
        movw    %fs:IN_EAX(%si), %ax
        movw    %ax, REG_AX(%di)
        movw    %fs:IN_EBX(%si), %ax
        movw    %ax, REG_BX(%di)
        movw    %fs:IN_ECX(%si), %ax
        movw    %ax, REG_CX(%di)
        movw    %fs:IN_EDX(%si), %ax
        movw    %ax, REG_DX(%di)
        movw    %fs:IN_ESI(%si), %ax
        movw    %ax, REG_SI(%di)
        movw    %fs:IN_EDI(%si), %ax
        movw    %ax, REG_DI(%di)
        movw    %fs:IN_EBP(%si), %ax
        movw    %ax, REG_BP(%di)
        movw    %fs:IN_DS(%si), %ax
        movw    %ax, REG_DS(%di)
        movw    %fs:IN_ES(%si), %ax
        movw    %ax, REG_ES(%di)
        movb    %fs:IN_FLAGS(%si), %al
        andb    $1, %al
        movb    %al, REG_CARRY(%di)
        movzwl  %fs:IN_SLOT(%si), %eax
        pushl   %edi
        pushl   %eax
        calll   dos_handler_dispatch
        addl    $8, %esp
        movl    %esp, %edi
        movw    REG_SIZE(%esp), %si
        movw    REG_SIZE+2(%esp), %fs
        movw    REG_AX(%di), %ax
        movw    %ax, %fs:IN_EAX(%si)
        movw    REG_BX(%di), %ax
        movw    %ax, %fs:IN_EBX(%si)
        movw    REG_CX(%di), %ax
        movw    %ax, %fs:IN_ECX(%si)
        movw    REG_DX(%di), %ax
        movw    %ax, %fs:IN_EDX(%si)
        movw    REG_SI(%di), %ax
        movw    %ax, %fs:IN_ESI(%si)
        movw    REG_DI(%di), %ax
        movw    %ax, %fs:IN_EDI(%si)
        movw    REG_BP(%di), %ax
        movw    %ax, %fs:IN_EBP(%si)
        movw    REG_DS(%di), %ax
        movw    %ax, %fs:IN_DS(%si)
        movw    REG_ES(%di), %ax
        movw    %ax, %fs:IN_ES(%si)
        # back to the interrupted stack, with the high half of its ESP
        cli
        movl    %fs:IN_ESP(%si), %eax
        mov     %si, %ax
        mov     %fs, %bx
        mov     %bx, %ss
        movl    %eax, %esp
        pop     %gs
        pop     %fs
        pop     %es
        pop     %ds
        popal
        add     $2, %sp
        iret

# void dos_enter_unreal(void)
#
# Gives DS, ES and SS a 4 GiB limit while they keep their real-mode values, so that
# the compiled code's 32-bit offsets reach all of memory: a short switch to protected
# mode loads a flat data descriptor, and the limit stays when real mode loads the
# segments again. The stack descriptor is a 16-bit one (B clear), so PUSH and POP keep
# using SP as DOS and the BIOS expect.
        .globl  dos_enter_unreal
dos_enter_unreal:
        save_all
        xorl    %eax, %eax
        mov     %cs, %ax
        shll    $4, %eax
        addl    $flat_gdt, %eax
        movl    %eax, %cs:flat_gdtr+2
        mov     %ss, %dx
        cli
        lgdtl   %cs:flat_gdtr
        movl    %cr0, %eax
        orb     $1, %al
        movl    %eax, %cr0
        jmp     1f
1:      mov     $8, %bx
        mov     %bx, %ds
        mov     %bx, %es
        mov     %bx, %ss
        andb    $0xFE, %al
        movl    %eax, %cr0
        jmp     2f
2:      mov     %dx, %ss
        restore_all
        retl

        .p2align 3
flat_gdt:
        .quad   0
        .word   0xFFFF, 0x0000          # limit 0FFFFFh pages, base 0
        .byte   0x00, 0x92, 0x8F, 0x00  # present data, writable; 4 KiB granularity, 16-bit
flat_gdtr:
        .word   15
        .long   0

# The coprocessor. FNSTENV in 16-bit code stores the 14-byte real-mode environment,
# whose fifth word holds the last opcode in its low 11 bits.
        .globl  dos_fpu_probe
dos_fpu_probe:
        pushw   $0xFFFF
        fninit
        fnstsw  (%esp)
        popw    %ax
        movzwl  %ax, %eax
        retl

        .globl  dos_fpu_init
dos_fpu_init:
        fninit
        fldcw   4(%esp)
        retl

        .globl  dos_fpu_status
dos_fpu_status:
        fnstsw  %ax
        movzwl  %ax, %eax
        retl

        .globl  dos_fpu_control
dos_fpu_control:
        pushw   $0
        fnstcw  (%esp)
        popw    %ax
        movzwl  %ax, %eax
        retl

        .globl  dos_fpu_last_opcode
dos_fpu_last_opcode:
        subl    $14, %esp
        fnstenv (%esp)
        movzwl  8(%esp), %eax
        fldenv  (%esp)                  # FNSTENV masked every exception: unmask them again
        addl    $14, %esp
        andl    $0x07FF, %eax
        retl

# PUSH SP then POP: the 80286 and later push SP as it was before the push.
        .globl  dos_push_sp_keeps_sp
dos_push_sp_keeps_sp:
        push    %sp
        pop     %ax
        cmp     %sp, %ax
        sete    %al
        movzbl  %al, %eax
        retl

        .data
        .globl  dos_program_seg
dos_program_seg:
        .word   0
int_stack_ss:
        .word   0
int_stack_esp:
        .long   0
int_result:
        .space  REG_SIZE

        .section .bss.stack, "aw", @nobits
        .p2align 4
        .space  2048
handler_stack_top:

        .section .note.GNU-stack, "", @progbits
