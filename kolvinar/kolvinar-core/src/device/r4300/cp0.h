#pragma once

#include <stdint.h>

#include "device/r4300/interrupt.h"
#include "device/r4300/tlb.h"

struct r4300_core;
struct new_dynarec_hot_state;

enum r4300_cp0_registers
{
    CP0_INDEX_REG,
    CP0_RANDOM_REG,
    CP0_ENTRYLO0_REG,
    CP0_ENTRYLO1_REG,
    CP0_CONTEXT_REG,
    CP0_PAGEMASK_REG,
    CP0_WIRED_REG,
    /* 7 is unused */
    CP0_BADVADDR_REG = 8,
    CP0_COUNT_REG,
    CP0_ENTRYHI_REG,
    CP0_COMPARE_REG,
    CP0_STATUS_REG,
    CP0_CAUSE_REG,
    CP0_EPC_REG,
    CP0_PREVID_REG,
    CP0_CONFIG_REG,
    CP0_LLADDR_REG,
    CP0_WATCHLO_REG,
    CP0_WATCHHI_REG,
    CP0_XCONTEXT_REG,
    /* 21 - 25 are unused */
    CP0_PERR_REG = 26,
    CP0_CACHEERR_REG,
    CP0_TAGLO_REG,
    CP0_TAGHI_REG,
    CP0_ERROREPC_REG,
    /* 31 is unused */
    CP0_REGS_COUNT = 32
};

enum
{
    CP0_STATUS_IE = 0x00000001,
    CP0_STATUS_EXL = 0x00000002,
    CP0_STATUS_ERL = 0x00000004,
    CP0_STATUS_FR = 0x04000000,
    CP0_STATUS_CU1 = 0x20000000,

    CP0_CAUSE_EXCCODE_MASK = 0x0000007C,
    CP0_CAUSE_CE_MASK = 0x30000000,
    CP0_CAUSE_IP2 = 0x00000400,
    CP0_CAUSE_IP3 = 0x00000800,
    CP0_CAUSE_IP4 = 0x00001000,
    CP0_CAUSE_IP7 = 0x00008000,
    CP0_CAUSE_BD = 0x80000000u,

    CP0_CAUSE_EXCCODE_INT = 0x00,
    CP0_CAUSE_EXCCODE_TLBL = 0x08,
    CP0_CAUSE_EXCCODE_TLBS = 0x0C,
    CP0_CAUSE_EXCCODE_ADEL = 0x10,
    CP0_CAUSE_EXCCODE_ADES = 0x14,
    CP0_CAUSE_EXCCODE_SYS = 0x20,
    CP0_CAUSE_EXCCODE_FPE = 0x3C,
    CP0_CAUSE_EXCCODE_CPU1 = 0x1000002C,
    CP0_CAUSE_EXCCODE_TR = 0x34
};

enum
{
    INTR_UNSAFE_R4300 = 0x1,
    INTR_UNSAFE_RSP = 0x2
};

enum
{
    CP0_INTERRUPT_HANDLERS_COUNT = 13
};

struct cp0
{
    uint32_t interrupt_unsafe_state;
    struct interrupt_queue q;
    struct interrupt_handler interrupt_handlers[CP0_INTERRUPT_HANDLERS_COUNT];
    struct new_dynarec_hot_state *new_dynarec_hot_state;
    uint32_t last_addr;
    uint32_t count_per_op;
    struct tlb tlb;
    /* Compare was last written with the value Count held: the match that falls due at once is
       not one (Count must come round to Compare again). */
    uint32_t compare_equal_when_written;
    /* Reserved registers whose first write has been logged since power-on (bit n: register n). */
    uint32_t reserved_writes_logged;
    /* Count units after which FRAME_BOUND_INT ends a frame that had no vertical interrupt; 0: the
       event is never queued. */
    uint32_t frame_bound_delay;
};

void init_cp0(struct cp0 *cp0, unsigned int count_per_op, struct new_dynarec_hot_state *hot,
              const struct interrupt_handler *interrupt_handlers);
void poweron_cp0(struct cp0 *cp0);

uint32_t *r4300_cp0_regs(struct cp0 *cp0);
uint32_t *r4300_cp0_last_addr(struct cp0 *cp0);
uint32_t *r4300_cp0_next_interrupt(struct cp0 *cp0);
int *r4300_cp0_cycle_count(struct cp0 *cp0);

void cp0_update_count(struct r4300_core *r4300);
void exception_general(struct r4300_core *r4300);
void TLB_refill_exception(struct r4300_core *r4300, uint32_t address, int w);
/* An address error: a load or an instruction fetch (AdEL) or a store (AdES) at `address`, not
   aligned to its size, by the instruction at pc (for a fetch, pc is the address). BadVAddr takes
   the address, and BadVPN2 in Context and XContext its page, as a TLB miss writes them. */
void address_error_exception(struct r4300_core *r4300, uint32_t pc, uint32_t address, int store);
/* Called after a fetch from `target` faulted (a TLB miss or a misaligned address), with the
   program counter at the vector the fault took. When that vector holds an ERET returning into
   the same fault, the loop turns (ERET, fault, vector) with nothing changing but Count, which
   moves on by the ERET's own time each turn: the turns before the one whose ERET reaches the next
   event are counted in one step. That holds while the ERET would raise no interrupt and leave
   Cause as it is (the interrupt lines change only at events), and while it returns to the same
   address (EPC is the target). */
void skip_fetch_fault_turns(struct r4300_core *r4300, uint32_t target);
int check_cop1_unusable(struct r4300_core *r4300);

/* Cause for an exception about to be entered: the exception code (one of CP0_CAUSE_EXCCODE_*)
   and CE, which every exception writes: the coprocessor number for a coprocessor-unusable
   exception (carried in the code), 0 for all others. The pending interrupt bits stay as the lines
   drive them; BD is set by the entry itself. */
static inline void cp0_set_exception_cause(uint32_t *cp0_regs, uint32_t code)
{
    const uint32_t keep = ~(uint32_t)(CP0_CAUSE_EXCCODE_MASK | CP0_CAUSE_CE_MASK);
    cp0_regs[CP0_CAUSE_REG] = (cp0_regs[CP0_CAUSE_REG] & keep) | code;
}
