/* The records of the block being compiled, the translation cache's bookkeeping and the compiler's
   error exits. */

#include "device/r4300/new_dynarec/dynarec_internal.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "api/callbacks.h"

// Holds the global state that the recompiler's passes and emitters share: tables with one row for
// each of up to MAXBLOCK instructions, the stub and link lists, the output pointers and the lookup
// tables. Being globals, they describe one compilation at a time. Both error exits leave by
// throwing compile_abort, so code after a call to them does not run.
struct r4300_core *g_dr = NULL;

uint8_t itype[MAXBLOCK];
uint8_t opcode[MAXBLOCK];
uint8_t opcode2[MAXBLOCK];
uint8_t rs1[MAXBLOCK];
uint8_t rs2[MAXBLOCK];
uint8_t rt1[MAXBLOCK];
uint8_t rt2[MAXBLOCK];
uint8_t us1[MAXBLOCK];
uint8_t us2[MAXBLOCK];
uint8_t dep1[MAXBLOCK];
uint8_t dep2[MAXBLOCK];
uint8_t lt1[MAXBLOCK];
int32_t imm[MAXBLOCK];
uint32_t ba[MAXBLOCK];
int8_t likely[MAXBLOCK];
uint8_t bt[MAXBLOCK];
int8_t ooo[MAXBLOCK];
int8_t is_ds[MAXBLOCK];
int8_t minimum_free_regs[MAXBLOCK];
int32_t ccadj[MAXBLOCK];
uint64_t unneeded_reg[MAXBLOCK];
uint64_t unneeded_reg_upper[MAXBLOCK];
uint64_t branch_unneeded_reg[MAXBLOCK];
uint64_t branch_unneeded_reg_upper[MAXBLOCK];
uint64_t p32[MAXBLOCK];
uint64_t pr32[MAXBLOCK];
uint64_t requires_32bit[MAXBLOCK];
uint32_t needed_reg[MAXBLOCK];
uint32_t will_dirty[MAXBLOCK];
uint32_t wont_dirty[MAXBLOCK];
struct regstat regs[MAXBLOCK];
struct regstat branch_regs[MAXBLOCK];
int8_t regmap_pre[MAXBLOCK][HOST_REGS];
uint64_t constmap[MAXBLOCK][HOST_REGS];
uint8_t *instr_addr[MAXBLOCK];

uint32_t start;
const uint32_t *source;
uint32_t pagelimit;
int slen;
int block_entry_ds;

intptr_t stubs[MAX_STUBS][9];
int stubcount;
intptr_t link_addr[MAX_LINKS][3];
int linkcount;

int is_delayslot;
int cop1_usable;
uint32_t stop_after_jal;
int refine_passes_enabled = REFINE_ALL;
// Read while code is being emitted: when nonzero, emit_storereg adds instructions that increment
// writebacks_executed after the store. Code emitted earlier keeps the form it was given.
int writeback_counting;
uint64_t writebacks_executed;

uint8_t *out;
uint8_t *base_addr;
uint8_t *base_addr_rx;
uint8_t *block_out_begin;
struct ll_entry *jump_in[4096];
struct ll_entry *jump_out[4096];
struct ll_entry *jump_dirty[4096];
/* Page-aligned, so that a reset hands its pages back instead of clearing them. */
alignas(4096) struct ll_entry *hash_table[65536][2];
uint32_t copy_size;
int expirep;

void *(*dynarec_alloc)(size_t size) = malloc;

const uint32_t const_zero = 0;
// Generated code reads this from memory, because cmov has no immediate form; it must lie within
// 32-bit reach of the cache.
const uint32_t const_one = 1;

void compile_fatal(const char *format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Only the first failure is reported and raises stop; later ones, or one before g_dr is set,
    // just throw.
    if (g_dr != NULL && !g_dr->new_dynarec_hot_state.stop)
    {
        DebugMessage(KV64MSG_ERROR, "%s", text);
        g_dr->new_dynarec_hot_state.stop = 1;
    }
    throw compile_abort{1};
}

void compile_too_long(void)
{
    throw compile_abort{0};
}
