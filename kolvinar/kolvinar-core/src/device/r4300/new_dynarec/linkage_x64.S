/* Hand-written transfer routines between the emulator and translated code.
 *
 * Translated code keeps the cycle counter (Count - next_interrupt) in esi and runs on the frame
 * new_dyna_start builds: eight saved registers and 56 bytes, rsp 16-byte aligned. The routines
 * below follow the Windows x64 convention inside (arguments in rcx, rdx, r8, r9; a 32-byte home
 * area below each call; rbx, rbp, rsi, rdi and r12-r15 kept by the callee) and call only routines
 * declared with that convention. The work is done in C++ (runtime.cpp): each routine here only
 * keeps the register conventions around it. Every symbol is hidden, so that rip-relative
 * references bind inside the module. */

#include "device/r4300/new_dynarec/linkage_offsets.h"

    .section .note.GNU-stack,"",@progbits
    .text

.macro ROUTINE name
    .globl \name
    .hidden \name
    .type \name, @function
    .p2align 4
\name:
.endm

.macro RELOAD_CYCLES
    movq dynarec_hot(%rip), %rdx
    movl HOT_CYCLE_COUNT(%rdx), %esi
.endm

    .hidden dynarec_hot
    .hidden dynarec_host_fpu_cw
    .hidden dynarec_host_mxcsr
    .hidden dynarec_first_block
    .hidden dynarec_cc_event
    .hidden dynarec_poll_turn
    .hidden dynarec_do_interrupt
    .hidden dynarec_jump_vaddr
    .hidden dynarec_exception
    .hidden dynarec_eret
    .hidden verify_dirty
    .hidden get_addr
    .hidden invalidate_block

/* void new_dyna_start(void): runs translated code until the machine stops. */
ROUTINE new_dyna_start
    pushq %rdi
    pushq %rsi
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    pushq %rbp
    subq $56, %rsp
    fnstcw dynarec_host_fpu_cw(%rip)
    stmxcsr dynarec_host_mxcsr(%rip)
    call dynarec_first_block
    RELOAD_CYCLES
    jmp *%rax
    .size new_dyna_start, .-new_dyna_start

/* Entered by a jump with rsp at the frame: the end of recompiled execution. */
ROUTINE dyna_stop_exit
    fldcw dynarec_host_fpu_cw(%rip)
    ldmxcsr dynarec_host_mxcsr(%rip)
    addq $56, %rsp
    popq %rbp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rsi
    popq %rdi
    ret
    .size dyna_stop_exit, .-dyna_stop_exit

/* Called by a cycle stub once esi is no longer negative (the resume address is in pcaddr).
   Returns when execution simply goes on; otherwise drops its return address and continues at
   the code the event handlers chose (or at the stop exit). */
ROUTINE cc_interrupt
    subq $56, %rsp
    movl %esi, %ecx
    call dynarec_cc_event
    RELOAD_CYCLES
    addq $56, %rsp
    testq %rax, %rax
    jnz 1f
    ret
1:  addq $8, %rsp
    jmp *%rax
    .size cc_interrupt, .-cc_interrupt

/* Called by a branch's cycle stub once esi is no longer negative (the resume address is in
   pcaddr), the stub's registers pushed: returns in rax where execution goes on after the event's
   handlers (an exception, a state load, the stop exit), or null to go on where it was. */
ROUTINE cc_event
    subq $56, %rsp
    movl %esi, %ecx
    call dynarec_cc_event
    RELOAD_CYCLES
    addq $56, %rsp
    ret
    .size cc_event, .-cc_event

/* Called on the taken path of a polling loop's branch, after its event check, with esi the cycle
   counter (the loop's head and a turn's Count units in the hot state's poll_head and
   poll_period): adds the Count units skipped to esi. Every other register comes back as it was,
   so that translated code keeps its registers across the call. */
ROUTINE poll_turn_stub
    pushq %rax
    pushq %rcx
    pushq %rdx
    pushq %r8
    pushq %r9
    pushq %r10
    pushq %r11
    subq $48, %rsp
    movl %esi, %ecx
    call dynarec_poll_turn
    addl %eax, %esi
    addq $48, %rsp
    popq %r11
    popq %r10
    popq %r9
    popq %r8
    popq %rdx
    popq %rcx
    popq %rax
    ret
    .size poll_turn_stub, .-poll_turn_stub

/* Jumped to after a called routine left pending_exception set: continue at pcaddr. */
ROUTINE do_interrupt
    call dynarec_do_interrupt
    RELOAD_CYCLES
    jmp *%rax
    .size do_interrupt, .-do_interrupt

/* Exceptions raised by an instruction: eax = the instruction's address (for the _ds forms the
   address of the branch whose delay slot holds it), esi advanced past it. */
ROUTINE fp_exception
    movl $0x1000002C, %edx
    jmp exception_common
    .size fp_exception, .-fp_exception

ROUTINE fp_exception_ds
    movl $0x9000002C, %edx
    jmp exception_common
    .size fp_exception_ds, .-fp_exception_ds

ROUTINE jump_syscall
    movl $0x20, %edx
    jmp exception_common
    .size jump_syscall, .-jump_syscall

ROUTINE jump_syscall_ds
    movl $0x80000020, %edx
    jmp exception_common
    .size jump_syscall_ds, .-jump_syscall_ds

ROUTINE exception_common
    movl %eax, %ecx
    movl %esi, %r8d
    call dynarec_exception
    RELOAD_CYCLES
    jmp *%rax
    .size exception_common, .-exception_common

/* ERET: esi advanced past the instruction. */
ROUTINE jump_eret
    movl %esi, %ecx
    movl %eax, %edx
    call dynarec_eret
    RELOAD_CYCLES
    jmp *%rax
    .size jump_eret, .-jump_eret

/* Called by a dirty-check stub with rcx = the block's jump_dirty entry. Returns when the block's
   source is unchanged; otherwise continues at the code for the block's address. */
ROUTINE verify_code
    subq $40, %rsp
    call verify_dirty
    testl %eax, %eax
    jnz 1f
    addq $40, %rsp
    ret
1:  movl %eax, %ecx
    call get_addr
    addq $48, %rsp
    jmp *%rax
    .size verify_code, .-verify_code

/* Indirect jumps: the target in the named register, the cycle counter in esi. */
.macro JUMP_VADDR reg
ROUTINE jump_vaddr_\reg
    movl %\reg, %ecx
    jmp jump_vaddr
    .size jump_vaddr_\reg, .-jump_vaddr_\reg
.endm

    JUMP_VADDR eax
    JUMP_VADDR edx
    JUMP_VADDR ebx
    JUMP_VADDR ebp
    JUMP_VADDR edi

ROUTINE jump_vaddr_ecx
ROUTINE jump_vaddr
    movl %esi, %edx
    call dynarec_jump_vaddr
    RELOAD_CYCLES
    jmp *%rax
    .size jump_vaddr, .-jump_vaddr

/* Called by a store's invalidation stub with the written page number in the named register. */
.macro INVALIDATE reg
ROUTINE invalidate_block_\reg
    movl %\reg, %ecx
    subq $40, %rsp
    call invalidate_block
    addq $40, %rsp
    ret
    .size invalidate_block_\reg, .-invalidate_block_\reg
.endm

    INVALIDATE eax
    INVALIDATE ecx
    INVALIDATE edx
    INVALIDATE ebx
    INVALIDATE ebp
    INVALIDATE esi
    INVALIDATE edi

    .section .data.rel.ro, "aw"
    .p2align 3
    .globl jump_vaddr_reg
    .hidden jump_vaddr_reg
jump_vaddr_reg:
    .quad jump_vaddr_eax, jump_vaddr_ecx, jump_vaddr_edx, jump_vaddr_ebx
    .quad 0, jump_vaddr_ebp, 0, jump_vaddr_edi
    .globl invalidate_block_reg
    .hidden invalidate_block_reg
invalidate_block_reg:
    .quad invalidate_block_eax, invalidate_block_ecx, invalidate_block_edx, invalidate_block_ebx
    .quad 0, invalidate_block_ebp, invalidate_block_esi, invalidate_block_edi
