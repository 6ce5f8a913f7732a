// The run-time routines that generated code calls, as the block-compiler tests see them: those
// tests inspect emitted code and registered entries and never run the code, so reaching any of
// these is a test failure.
#include <gtest/gtest.h>

#include "device/r4300/new_dynarec/dynarec_internal.h"

namespace
{

// Supplies definitions for the routines and register tables that translated code refers to, so
// that the tests link without the real ones. Two macros generate the functions: one takes a
// parameter list and applies DR_ABI, the other makes exits without parameters or that calling
// convention. The generated bodies only pass their own name to not_reached().
void not_reached(const char* name)
{
    // ADD_FAILURE() is not fatal: it marks the running test as failed and returns, so a test that
    // gets here carries on.
    ADD_FAILURE() << name << " was called, but no translated code runs in these tests";
}

} // namespace

// #name turns the macro argument into the string for the message. The variable part holds
// parameter types only, as the body ignores the values, and void stands for an empty list.
#define STANDIN(name, ...)                                                                                             \
    extern "C" DR_ABI void name(__VA_ARGS__)                                                                           \
    {                                                                                                                  \
        not_reached(#name);                                                                                            \
    }

// C linkage rules out overloads, so a parameter list that disagrees with an earlier declaration of
// the same name does not compile.
STANDIN(read_byte_new, int, int, int)
STANDIN(read_hword_new, int, int, int)
STANDIN(read_word_new, int, int, int)
STANDIN(read_dword_new, int, int, int)
STANDIN(write_byte_new, int, int, int)
STANDIN(write_hword_new, int, int, int)
STANDIN(write_word_new, int, int, int)
STANDIN(write_dword_new, int, int, int)
STANDIN(MTC0_new, int, int, int, int)
STANDIN(MFC0_new, int, int, int)
STANDIN(write_lr_new, int, int, int, int)
STANDIN(ldl_merge, void)
STANDIN(ldr_merge, void)
STANDIN(TLBWI_new, int, int, int)
STANDIN(TLBWR_new, int, int, int)
STANDIN(TLBR_new, void)
STANDIN(TLBP_new, void)
STANDIN(DMULT_new, void)
STANDIN(DMULTU_new, void)
STANDIN(DDIV_new, void)
STANDIN(DDIVU_new, void)
STANDIN(interpret_new, uint32_t, uint32_t, int, int)
STANDIN(fpu_slow_new, uint32_t, uint32_t, int, int)

#define EXIT_STANDIN(name)                                                                                             \
    extern "C" void name(void)                                                                                         \
    {                                                                                                                  \
        not_reached(#name);                                                                                            \
    }

EXIT_STANDIN(cc_interrupt)
EXIT_STANDIN(do_interrupt)
EXIT_STANDIN(fp_exception)
EXIT_STANDIN(fp_exception_ds)
EXIT_STANDIN(jump_syscall)
EXIT_STANDIN(jump_syscall_ds)
EXIT_STANDIN(jump_eret)
EXIT_STANDIN(verify_code)
EXIT_STANDIN(dyna_stop_exit)
EXIT_STANDIN(jump_vaddr_eax)
EXIT_STANDIN(jump_vaddr_ecx)
EXIT_STANDIN(jump_vaddr_edx)
EXIT_STANDIN(jump_vaddr_ebx)
EXIT_STANDIN(jump_vaddr_ebp)
EXIT_STANDIN(jump_vaddr_edi)
EXIT_STANDIN(invalidate_block_eax)
EXIT_STANDIN(invalidate_block_ecx)
EXIT_STANDIN(invalidate_block_edx)
EXIT_STANDIN(invalidate_block_ebx)
EXIT_STANDIN(invalidate_block_ebp)
EXIT_STANDIN(invalidate_block_esi)
EXIT_STANDIN(invalidate_block_edi)

void (*const jump_vaddr_reg[8])(void) = {jump_vaddr_eax, jump_vaddr_ecx, jump_vaddr_edx, jump_vaddr_ebx,
                                         nullptr,        jump_vaddr_ebp, nullptr,        jump_vaddr_edi};
// Both tables are indexed by x86 register number: eax 0, ecx 1, edx 2, ebx 3, esp 4, ebp 5, esi 6,
// edi 7. Slot 4 is null in both because esp has no routine; slot 6 is filled here but null in
// jump_vaddr_reg, which has no esi exit.
void (*const invalidate_block_reg[8])(void) = {invalidate_block_eax, invalidate_block_ecx, invalidate_block_edx,
                                               invalidate_block_ebx, nullptr,              invalidate_block_ebp,
                                               invalidate_block_esi, invalidate_block_edi};
