#include "device/r4300/cp0.h"

#include <string.h>

#include "device/r4300/cached_interp.h"
#include "device/r4300/r4300_core.h"
#include "device/rcp/mi/mi_controller.h"
#include "device/rdram/rdram.h"

void init_cp0(struct cp0 *cp0, unsigned int count_per_op, struct new_dynarec_hot_state *hot,
              const struct interrupt_handler *interrupt_handlers)
{
    cp0->count_per_op = count_per_op;
    cp0->new_dynarec_hot_state = hot;
    memcpy(cp0->interrupt_handlers, interrupt_handlers, sizeof(cp0->interrupt_handlers));
}

void poweron_cp0(struct cp0 *cp0)
{
    struct new_dynarec_hot_state *hot = cp0->new_dynarec_hot_state;
    uint32_t *regs = hot->cp0_regs;

    memset(regs, 0, CP0_REGS_COUNT * sizeof(regs[0]));
    regs[CP0_RANDOM_REG] = 31;
    regs[CP0_CONTEXT_REG] = 0x007FFFF0;
    regs[CP0_BADVADDR_REG] = 0xFFFFFFFF;
    regs[CP0_COUNT_REG] = 0x00005000;
    regs[CP0_STATUS_REG] = 0x34000000;
    /* What the console's Cause shows before any exception: BD, CE 3 and exception code 31. */
    regs[CP0_CAUSE_REG] = 0xB000007C;
    regs[CP0_EPC_REG] = 0xFFFFFFFF;
    regs[CP0_PREVID_REG] = 0x00000B22; // VR4300, revision 2.2
    regs[CP0_CONFIG_REG] = 0x0006E463;
    regs[CP0_ERROREPC_REG] = 0xFFFFFFFF;

    cp0->interrupt_unsafe_state = 0;
    cp0->reserved_writes_logged = 0;
    cp0->compare_equal_when_written = 0;
    hot->next_interrupt = 0;
    hot->cycle_count = 0;
    cp0->last_addr = 0xBFC00000;

    init_interrupt(cp0);
    poweron_tlb(&cp0->tlb);
}

uint32_t *r4300_cp0_regs(struct cp0 *cp0)
{
    return cp0->new_dynarec_hot_state->cp0_regs;
}

uint32_t *r4300_cp0_last_addr(struct cp0 *cp0)
{
    return &cp0->last_addr;
}

uint32_t *r4300_cp0_next_interrupt(struct cp0 *cp0)
{
    return &cp0->new_dynarec_hot_state->next_interrupt;
}

int *r4300_cp0_cycle_count(struct cp0 *cp0)
{
    return &cp0->new_dynarec_hot_state->cycle_count;
}

void cp0_update_count(struct r4300_core *r4300)
{
    /* Devices may ask before the run loop has set a current instruction (after power-on). */
    if (r4300->new_dynarec_hot_state.pc == NULL)
    {
        return;
    }
    r4300_update_count(r4300);
}

static uint32_t current_pc(struct r4300_core *r4300)
{
    return *r4300_pc(r4300);
}

/* Exception entries in a row, without the event queue served, after which an entry serves the
   events that are due (see r4300_core.exceptions_unserved). */
enum
{
    EXCEPTIONS_BEFORE_SERVING = 8
};

static void finish_exception_entry(struct r4300_core *r4300)
{
    struct new_dynarec_hot_state *hot = &r4300->new_dynarec_hot_state;

    r4300->cp0.last_addr = current_pc(r4300);
    const int serve = ++r4300->exceptions_unserved >= EXCEPTIONS_BEFORE_SERVING;
    if (r4300->emumode == EMUMODE_DYNAREC)
    {
        /* Served where translated code leaves for the vector (dynarec_do_interrupt). */
        r4300->delay_slot = 0;
        r4300->serve_events = serve;
    }
    else if (r4300->delay_slot != 0)
    {
        /* Served by the branch's own event check, after it has jumped to the vector. */
        r4300->skip_jump = current_pc(r4300);
        hot->next_interrupt = 0;
        hot->cycle_count = 0;
        r4300->serve_events = serve;
    }
    else if (serve)
    {
        /* Served by the run loop before the vector's first instruction. */
        r4300->serve_events = 1;
        if (r4300->emumode == EMUMODE_INTERPRETER)
        {
            r4300->serve_slot.addr = current_pc(r4300);
            r4300->serve_slot.ops = cached_interp_SERVE_EVENTS;
            hot->pc = &r4300->serve_slot;
        }
    }
}

static inline int in_delay_slot(const struct r4300_core *r4300)
{
    return r4300->delay_slot == 1 || r4300->delay_slot == 3;
}

/* Enters the general vector for the instruction at pc: EPC names it (its branch, with BD, in a
   delay slot) unless EXL is already set, which leaves EPC and BD as they are. */
static void enter_general_vector(struct r4300_core *r4300, uint32_t pc)
{
    uint32_t *regs = r4300->new_dynarec_hot_state.cp0_regs;

    if (r4300->emumode != EMUMODE_DYNAREC)
    {
        cp0_update_count(r4300);
    }
    if ((regs[CP0_STATUS_REG] & CP0_STATUS_EXL) == 0)
    {
        if (in_delay_slot(r4300))
        {
            regs[CP0_EPC_REG] = pc - 4;
            regs[CP0_CAUSE_REG] |= CP0_CAUSE_BD;
        }
        else
        {
            regs[CP0_EPC_REG] = pc;
            regs[CP0_CAUSE_REG] &= ~CP0_CAUSE_BD;
        }
        regs[CP0_STATUS_REG] |= CP0_STATUS_EXL;
    }
    generic_jump_to(r4300, 0x80000180);
    finish_exception_entry(r4300);
}

void exception_general(struct r4300_core *r4300)
{
    enter_general_vector(r4300, current_pc(r4300));
}

/* BadVPN2 of a bad virtual address in Context, and R with BadVPN2 in the low word of XContext
   (of the sign-extended address). */
static void note_bad_page(uint32_t *regs, uint32_t address)
{
    regs[CP0_CONTEXT_REG] = (regs[CP0_CONTEXT_REG] & 0xFF80000F) | ((address >> 9) & 0x007FFFF0);
    regs[CP0_XCONTEXT_REG] =
        ((address & 0x80000000u) ? 0xFF800000u : 0) | ((address >> 9) & 0x007FFFF0);
}

void address_error_exception(struct r4300_core *r4300, uint32_t pc, uint32_t address, int store)
{
    uint32_t *regs = r4300->new_dynarec_hot_state.cp0_regs;

    cp0_set_exception_cause(regs, store ? CP0_CAUSE_EXCCODE_ADES : CP0_CAUSE_EXCCODE_ADEL);
    regs[CP0_BADVADDR_REG] = address;
    note_bad_page(regs, address);
    enter_general_vector(r4300, pc);
}

static int covered_by_tlb(const struct tlb *tlb, uint32_t address)
{
    /* A guest stuck refilling the same unmapped address comes here at every fault. */
    if (address < tlb->covered_low || address > tlb->covered_high)
    {
        return 0;
    }
    for (int i = 0; i < TLB_ENTRIES_COUNT; ++i)
    {
        const struct tlb_entry *e = &tlb->entries[i];
        if ((address >= e->start_even && address <= e->end_even) ||
            (address >= e->start_odd && address <= e->end_odd))
        {
            return 1;
        }
    }
    return 0;
}

void TLB_refill_exception(struct r4300_core *r4300, uint32_t address, int w)
{
    uint32_t *regs = r4300->new_dynarec_hot_state.cp0_regs;

    if (r4300->emumode != EMUMODE_DYNAREC && w != 2)
    {
        cp0_update_count(r4300);
    }
    cp0_set_exception_cause(regs, (w == 1) ? CP0_CAUSE_EXCCODE_TLBS : CP0_CAUSE_EXCCODE_TLBL);
    regs[CP0_BADVADDR_REG] = address;
    note_bad_page(regs, address);
    regs[CP0_ENTRYHI_REG] = address & 0xFFFFE000;

    /* A miss inside a handler (EXL already 1) goes to the general vector and leaves EPC and
       Cause.BD as the first exception set them. */
    if (regs[CP0_STATUS_REG] & CP0_STATUS_EXL)
    {
        generic_jump_to(r4300, 0x80000180);
    }
    else
    {
        if (r4300->emumode != EMUMODE_PURE_INTERPRETER && w == 2)
        {
            regs[CP0_EPC_REG] = address;
        }
        else
        {
            regs[CP0_EPC_REG] = current_pc(r4300);
        }
        regs[CP0_STATUS_REG] |= CP0_STATUS_EXL;

        const int unmapped = (address & 0xC0000000u) == 0x80000000u;
        generic_jump_to(r4300, (unmapped || covered_by_tlb(&r4300->cp0.tlb, address)) ? 0x80000180
                                                                                      : 0x80000000);
        if (in_delay_slot(r4300))
        {
            regs[CP0_EPC_REG] -= 4;
            regs[CP0_CAUSE_REG] |= CP0_CAUSE_BD;
        }
        else
        {
            regs[CP0_CAUSE_REG] &= ~CP0_CAUSE_BD;
        }
        if (w != 2)
        {
            regs[CP0_EPC_REG] -= 4;
        }
    }
    finish_exception_entry(r4300);
}

int check_cop1_unusable(struct r4300_core *r4300)
{
    uint32_t *regs = r4300->new_dynarec_hot_state.cp0_regs;
    if (regs[CP0_STATUS_REG] & CP0_STATUS_CU1)
    {
        return 0;
    }
    cp0_set_exception_cause(regs, CP0_CAUSE_EXCCODE_CPU1);
    exception_general(r4300);
    return 1;
}

void skip_fetch_fault_turns(struct r4300_core *r4300, uint32_t target)
{
    struct new_dynarec_hot_state *h = &r4300->new_dynarec_hot_state;
    const uint32_t *regs = h->cp0_regs;
    const uint32_t cpo = r4300->cp0.count_per_op;
    const uint32_t vector = *r4300_pc(r4300);
    if (cpo == 0 || h->cycle_count >= 0 || h->stop || r4300->skip_jump != 0 ||
        (vector & 0xC0000000u) != 0x80000000u || (vector & 0x1FFFFFFFu) >= r4300->rdram->dram_size)
    {
        return;
    }
    if (r4300->rdram->dram[(vector & 0x1FFFFFFFu) >> 2] != 0x42000018u /* ERET */ ||
        regs[CP0_EPC_REG] != target)
    {
        return;
    }
    const uint32_t status = regs[CP0_STATUS_REG];
    const uint32_t cause = regs[CP0_CAUSE_REG];
    const uint32_t *mi = r4300->mi->regs;
    const int ip2 = (mi[MI_INTR_REG] & mi[MI_INTR_MASK_REG]) != 0;
    const uint32_t returned = status & ~(uint32_t)CP0_STATUS_EXL;
    if ((status & CP0_STATUS_ERL) || ((cause & CP0_CAUSE_IP2) != 0) != ip2 ||
        ((returned & 7) == 1 && (cause & returned & 0xFF00) != 0))
    {
        return;
    }
    /* Turns whose ERET leaves the counter below zero. */
    const uint32_t turns = (uint32_t)(-(h->cycle_count + 1)) / cpo;
    h->cycle_count += (int)(turns * cpo);
    h->cp0_regs[CP0_COUNT_REG] += turns * cpo;
}
