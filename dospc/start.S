# The start of ZUM.COM. DOS loads the .COM image at offset 100h of one segment that
# holds the program segment prefix, the code, the data and the stack, with CS, DS,
# ES and SS all naming it.
#
# The compiled code is 80386 code, so the processor test comes first and uses 8086
# instructions only (and short jumps only: a near conditional jump is itself an
# 80386 instruction). On an 8086, 8088, 80186 or 80286 the program writes its
# refusal with function 09h and ends with function 00h before any compiled code runs.

        .code16
        .section .start, "ax"
        .globl  _start
_start:
        pushf
        pop     %ax
        mov     %ax, %cx                # the flags as found, put back below
        and     $0x0FFF, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xF000, %ax
        cmp     $0xF000, %ax
        je      refuse_processor        # 8086, 8088, 80186: bits 12 to 15 stay set
        mov     $0x7000, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        push    %cx
        popf
        test    $0x7000, %ax
        jz      refuse_processor        # 80286 in real mode: bits 12 to 14 stay clear
        jmp     processor_386

refuse_processor:
        mov     $message_processor, %dx
refuse:
        mov     $0x09, %ah
        int     $0x21
        mov     $0x00, %ah              # function 00h ends the program whose PSP is CS
        int     $0x21

        # From here on the processor is an 80386 or later.
processor_386:
        smsw    %ax
        test    $1, %al
        mov     $message_real_mode, %dx
        jnz     refuse                  # a virtual 8086 monitor runs DOS: no flat segments
        mov     %cs:2, %ax              # the first paragraph past the memory DOS granted
        mov     %cs, %bx
        sub     %bx, %ax
        cmp     $__image_paragraphs, %ax
        mov     $message_too_big, %dx
        jb      refuse                  # the data and the stack would lie beyond the block

        movl    $__stack_top, %esp      # the high half of ESP is clear from here on
        cld
        mov     $__bss_start, %di
        mov     $__bss_end, %cx
        sub     %di, %cx
        xor     %al, %al
        rep stosb
        mov     %cs, dos_program_seg
        calll   dos_enter_unreal

        mov     $__init_array_start, %si
1:      cmp     $__init_array_end, %si
        jae     2f
        calll   *(%si)
        add     $4, %si
        jmp     1b
2:      calll   zum_dos_main
3:      hlt
        jmp     3b

        .section .rodata
message_processor:
        .ascii  "No 80286/80386$"
message_real_mode:
        .ascii  "Requires real mode$"
message_too_big:
        .ascii  "Program too big$"

        .section .note.GNU-stack, "", @progbits
