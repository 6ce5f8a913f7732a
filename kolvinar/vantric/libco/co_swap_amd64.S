/* co_swap(incoming = rdi, outgoing = rsi): saves the callee-saved registers, the stack pointer,
   MXCSR and the x87 control word of the running context into the outgoing save area, and
   resumes the incoming one. Save area: 0 rsp, 8 rbp, 16 rbx, 24 r12, 32 r13, 40 r14, 48 r15,
   56 mxcsr (4 bytes), 60 x87 control word (2 bytes). */
    .text
    .globl kv_co_swap
    .hidden kv_co_swap
    .type kv_co_swap, @function
kv_co_swap:
    movq %rsp, 0(%rsi)
    movq 0(%rdi), %rsp
    popq %rax
    movq %rbp, 8(%rsi)
    movq %rbx, 16(%rsi)
    movq %r12, 24(%rsi)
    movq %r13, 32(%rsi)
    movq %r14, 40(%rsi)
    movq %r15, 48(%rsi)
    stmxcsr 56(%rsi)
    fnstcw 60(%rsi)
    movq 8(%rdi), %rbp
    movq 16(%rdi), %rbx
    movq 24(%rdi), %r12
    movq 32(%rdi), %r13
    movq 40(%rdi), %r14
    movq 48(%rdi), %r15
    ldmxcsr 56(%rdi)
    fldcw 60(%rdi)
    jmpq *%rax
    .size kv_co_swap, .-kv_co_swap
    .section .note.GNU-stack,"",@progbits
