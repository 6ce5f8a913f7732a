/* The run-time half of the recompiler: start and teardown of the translation cache, the routines
 * that translated code calls (memory accesses outside the fast path, CP0 moves, TLB writes, the
 * instructions it hands to the interpreter) and the bodies of the hand-written exits of
 * linkage_x64.S. Everything runs on the emulation thread. */

#include "device/r4300/new_dynarec/dynarec_internal.h"

#include <stddef.h>
#include <string.h>

#include <win32/memoryapi.h>

#include "api/callbacks.h"
#include "device/r4300/cached_interp.h"
#include "device/r4300/cp0.h"
#include "device/r4300/idec.h"
#include "device/r4300/interrupt.h"
#include "device/r4300/new_dynarec/linkage_offsets.h"
#include "device/r4300/r4300_machine.h"
#include "device/r4300/tlb.h"
#include "device/rcp/mi/mi_controller.h"
#include "device/rdram/rdram.h"

static_assert(offsetof(struct new_dynarec_hot_state, cycle_count) == HOT_CYCLE_COUNT,
              "linkage_offsets.h is out of step with the hot state");

int using_tlb = 0;

/* The machine selects the recompiler only when this build holds it. */
extern "C" int kolvinar_dynarec_available;
int kolvinar_dynarec_available = 1;

extern "C"
{
    __attribute__((visibility("hidden"))) struct new_dynarec_hot_state *dynarec_hot = NULL;
    __attribute__((visibility("hidden"))) uint16_t dynarec_host_fpu_cw = 0x37F;
    __attribute__((visibility("hidden"))) uint32_t dynarec_host_mxcsr = 0x1F80;
    __attribute__((visibility("hidden")))
    uint32_t dynarec_mxcsr_modes[4] = {0x1F80, 0x7F80, 0x5F80, 0x3F80};
}

namespace
{

/* The two views of the cache are separate mappings (else one read-write-execute view). */
bool separate_views = false;
bool cache_ready = false;

inline struct new_dynarec_hot_state *hot()
{
    return &g_dr->new_dynarec_hot_state;
}

inline uint32_t &cp0_reg(int n)
{
    return hot()->cp0_regs[n];
}

/* Count and the cycle counter at the instruction a routine was called for. */
void sync_count(int count, int diff)
{
    hot()->cycle_count = count + diff;
    cp0_reg(CP0_COUNT_REG) = (uint32_t)hot()->cycle_count + hot()->next_interrupt;
}

/* After such a routine: the counter's home holds the counter as the caller's register holds it
   again (without the instruction's cycles), so that code keeping the counter in its home does
   not count them twice. */
void restore_counter(int diff)
{
    hot()->cycle_count = (int)(cp0_reg(CP0_COUNT_REG) - (uint32_t)diff - hot()->next_interrupt);
}

void memory_prologue(int pcaddr, int count, int diff)
{
    sync_count(count, diff);
    g_dr->delay_slot = (unsigned)pcaddr & 1u;
    hot()->pcaddr = pcaddr & ~1;
    hot()->pending_exception = 0;
}

/* After a write: the counter the caller's register holds again (a device may have moved the next
   event or Count). A write that ended the run reports a pending exception, so that translated
   code leaves through do_interrupt, which takes the stop exit. */
void memory_epilogue_write(int diff)
{
    g_dr->delay_slot = 0;
    restore_counter(diff);
    if (hot()->stop)
    {
        hot()->pending_exception = 1;
    }
}

inline uint32_t address()
{
    return hot()->address;
}

/* An access narrower than a word (or an unaligned word form) to address a: the unmapped address
   that reaches its word, or 0 after the fault a mapped page without a translation raises (which
   reports a itself, as the interpreter's byte and halfword accesses do). */
uint32_t reach_exact(uint32_t a, int w)
{
    if ((a & 0xC0000000u) == 0x80000000u)
    {
        return a;
    }
    if (w == 1)
    {
        /* Code compiled from the mapped page is dropped as the aligned writes drop it. */
        invalidate_r4300_cached_code(g_dr, a & ~3u, 4);
    }
    return virtual_to_physical_address(g_dr, a, w);
}

/* An access whose address has any of the mask's bits set: the address error, raised for the
   instruction before pcaddr (as memory_prologue left it), and true. */
bool misaligned(uint32_t mask, int store)
{
    const uint32_t a = address();
    if ((a & mask) == 0)
    {
        return false;
    }
    address_error_exception(g_dr, (uint32_t)hot()->pcaddr - 4, a, store);
    return true;
}

inline int lane_shift_half(uint32_t a)
{
    return (a & 2) ? 0 : 16;
}

inline int lane_shift_byte(uint32_t a)
{
    return 8 * (3 - (int)(a & 3));
}

/* Runs one instruction word through the cached interpreter's handler, at guest address pc (bit
   0: in a delay slot). */
void interpret_word(uint32_t word, uint32_t pc, int count, int diff)
{
    struct new_dynarec_hot_state *h = hot();
    struct precomp_instr inst[2];
    memset(inst, 0, sizeof(inst));
    struct precomp_block none;
    memset(&none, 0, sizeof(none));
    r4300_decode(&inst[0], g_dr, r4300_get_idec(word), word, 0, &none);
    inst[0].addr = pc & ~1u;
    inst[1].addr = (pc & ~1u) + 4;
    /* LL, LLD, SC and SCD access memory: as for the memory routines, the access counts its own
       cycle and the exception code takes the address after it (its EPC is the instruction). */
    const uint32_t op = word >> 26;
    if (op == 0x30 || op == 0x34 || op == 0x38 || op == 0x3C)
    {
        pc += 4;
        diff += (int)g_dr->cp0.count_per_op;
    }
    memory_prologue((int)pc, count, diff);
    h->pc = &inst[0];
    inst[0].ops();
    h->pc = &h->fake_pc;
    memory_epilogue_write(diff);
}

inline bool direct_mapped(uint32_t p)
{
    return p >= 0x80000u && p < 0xC0000u;
}

template <typename F>
void for_entry_pages(const struct tlb_entry *e, F f)
{
    const uint32_t ranges[2][2] = {{e->start_even, e->end_even}, {e->start_odd, e->end_odd}};
    for (const auto &r : ranges)
    {
        if (r[1] < r[0])
        {
            continue;
        }
        for (uint32_t p = r[0] >> 12; p <= (r[1] >> 12); ++p)
        {
            if (!direct_mapped(p))
            {
                f(p);
            }
        }
    }
}

void tlb_write(int pcaddr, int count, int diff, bool random)
{
    sync_count(count, diff);
    hot()->pcaddr = pcaddr;
    unsigned index;
    if (random)
    {
        cp0_reg(CP0_RANDOM_REG) = cp0_random_value(g_dr);
        index = cp0_reg(CP0_RANDOM_REG) & 0x1F;
    }
    else
    {
        index = cp0_reg(CP0_INDEX_REG) & 0x1F;
    }
    const struct tlb_entry *e = &g_dr->cp0.tlb.entries[index];
    for_entry_pages(e,
                    [](uint32_t p)
                    {
                        invalidate_block(p);
                        map_slot(p) = -1;
                    });
    TLBWrite(g_dr, index);
    for_entry_pages(e,
                    [](uint32_t p)
                    {
                        map_slot(p) = tlb_map_entry(p);
                        if (g_dr->cp0.tlb.LUT_r[p] != 0 && using_tlb == 0)
                        {
                            DebugMessage(KV64MSG_VERBOSE, "Enabled TLB");
                            using_tlb = 1;
                        }
                    });
    restore_counter(diff);
}

bool within_reach(const void *target)
{
    const intptr_t t = (intptr_t)target;
    const intptr_t lo = (intptr_t)base_addr_rx;
    const intptr_t hi = lo + CACHE_SIZE;
    const intptr_t limit = 0x7FFF0000;
    return t - lo < limit && lo - t < limit && t - hi < limit && hi - t < limit;
}

/* Everything translated code reaches with a 32-bit displacement. */
bool targets_in_reach(void)
{
    struct new_dynarec_hot_state *h = hot();
    const void *targets[] = {h,
                             (const char *)h + sizeof(*h),
                             g_dr->cached_interp.invalid_code,
                             g_dr->cached_interp.invalid_code +
                                 sizeof(g_dr->cached_interp.invalid_code),
                             &const_one,
                             &const_zero,
                             (const void *)read_byte_new,
                             (const void *)read_word_lr_new,
                             (const void *)write_dword_new,
                             (const void *)MTC0_new,
                             (const void *)MFC0_new,
                             (const void *)write_lr_new,
                             (const void *)ldl_merge,
                             (const void *)TLBWI_new,
                             (const void *)DDIVU_new,
                             (const void *)interpret_new,
                             (const void *)fpu_slow_new,
                             (const void *)get_addr_ht,
                             (const void *)dyna_linker,
                             (const void *)dyna_linker_ds,
                             (const void *)verify_code,
                             (const void *)cc_interrupt,
                             (const void *)cc_event,
                             (const void *)poll_turn_stub,
                             (const void *)do_interrupt,
                             (const void *)fp_exception,
                             (const void *)jump_syscall,
                             (const void *)jump_eret,
                             (const void *)jump_vaddr_eax,
                             (const void *)invalidate_block_edi,
                             (const void *)dyna_stop_exit,
                             dynarec_mxcsr_modes};
    for (const void *t : targets)
    {
        if (!within_reach(t))
        {
            return false;
        }
    }
    return true;
}

void release_views(void)
{
    if (!cache_ready)
    {
        return;
    }
    if (separate_views)
    {
        ReleaseCodeViews(base_addr_rx, CACHE_SIZE, base_addr);
    }
    else
    {
        DWORD old = 0;
        VirtualProtect(base_addr_rx, CACHE_SIZE, PAGE_READWRITE, &old);
    }
    cache_ready = false;
    separate_views = false;
}

} // namespace

/* Start and teardown */

int new_dynarec_init(struct r4300_core *r4300)
{
    DebugMessage(KV64MSG_INFO, "Init new dynarec");
    g_dr = r4300;
    g_ci_r4300 = r4300;
    dynarec_hot = &r4300->new_dynarec_hot_state;
    uint8_t *cache = r4300->extra_memory;
    void *writable = NULL;
    /* The cache starts empty, so whatever the array held is not carried over. */
    if (CreateEmptyCodeViews(cache, CACHE_SIZE, &writable))
    {
        separate_views = true;
        base_addr = (uint8_t *)writable;
    }
    else
    {
        DWORD old = 0;
        if (!VirtualProtect(cache, CACHE_SIZE, PAGE_EXECUTE_READWRITE, &old))
        {
            DebugMessage(KV64MSG_ERROR, "The translation cache cannot be made executable");
            return 0;
        }
        separate_views = false;
        base_addr = cache;
    }
    base_addr_rx = cache;
    cache_ready = true;
    if (!targets_in_reach())
    {
        DebugMessage(KV64MSG_ERROR, "The translation cache lies too far from the processor state");
        release_views();
        return 0;
    }
    dynarec_reset_state((uint8_t *)base_addr, cache);
    return 1;
}

void new_dynarec_cleanup(void)
{
    if (g_dr == NULL)
    {
        return;
    }
    dynarec_release_lists();
    release_views();
}

void invalidate_cached_code_new_dynarec(struct r4300_core *r4300, uint32_t address, size_t size)
{
    if (r4300 != g_dr || !cache_ready)
    {
        return;
    }
    if (size == 0)
    {
        invalidate_all_pages();
        return;
    }
    const uint64_t last = ((uint64_t)address + size - 1) >> 12;
    for (uint64_t p = address >> 12; p <= last && p < 0x100000u; ++p)
    {
        if (r4300->cached_interp.invalid_code[p] == 0)
        {
            invalidate_block((uint32_t)p);
        }
    }
}

void dynarec_load_fpu_cw(void)
{
    const uint16_t cw = (uint16_t)hot()->rounding_modes[hot()->fcr31 & 3];
    __asm__ volatile("fldcw %0" : : "m"(cw));
    /* The SSE words keep the host's other MXCSR settings; the rounding field follows FCR31
       (nearest, toward zero, up, down). */
    static const uint32_t rc[4] = {0x0000, 0x6000, 0x4000, 0x2000};
    const uint32_t base = dynarec_host_mxcsr & ~0x603Fu;
    for (int m = 0; m < 4; ++m)
    {
        dynarec_mxcsr_modes[m] = base | rc[m];
    }
    __asm__ volatile("ldmxcsr %0" : : "m"(dynarec_mxcsr_modes[hot()->fcr31 & 3]));
}

/* Routines called from translated code */

extern "C"
{

    DR_ABI void read_byte_new(int pcaddr, int count, int diff)
    {
        memory_prologue(pcaddr, count, diff);
        uint32_t w;
        const uint32_t a = reach_exact(address(), 0);
        if (a != 0 && r4300_read_narrow(g_dr, a, &w))
        {
            hot()->rdword = (w >> lane_shift_byte(address())) & 0xFF;
        }
        g_dr->delay_slot = 0;
        restore_counter(diff);
    }

    DR_ABI void read_hword_new(int pcaddr, int count, int diff)
    {
        memory_prologue(pcaddr, count, diff);
        uint32_t w;
        const uint32_t a = misaligned(1, 0) ? 0 : reach_exact(address(), 0);
        if (a != 0 && r4300_read_narrow(g_dr, a, &w))
        {
            hot()->rdword = (w >> lane_shift_half(address())) & 0xFFFF;
        }
        g_dr->delay_slot = 0;
        restore_counter(diff);
    }

    DR_ABI void read_word_new(int pcaddr, int count, int diff)
    {
        memory_prologue(pcaddr, count, diff);
        uint32_t w;
        if (!misaligned(3, 0) && r4300_read_aligned_word(g_dr, address(), &w))
        {
            hot()->rdword = w;
        }
        g_dr->delay_slot = 0;
        restore_counter(diff);
    }

    /* The word an LWL or LWR reads, at any address (a fault reports the address as it is). */
    DR_ABI void read_word_lr_new(int pcaddr, int count, int diff)
    {
        memory_prologue(pcaddr, count, diff);
        uint32_t w;
        if (r4300_read_aligned_word(g_dr, address(), &w))
        {
            hot()->rdword = w;
        }
        g_dr->delay_slot = 0;
        restore_counter(diff);
    }

    DR_ABI void read_dword_new(int pcaddr, int count, int diff)
    {
        memory_prologue(pcaddr, count, diff);
        uint64_t d;
        if (!misaligned(7, 0) && r4300_read_aligned_dword(g_dr, address(), &d))
        {
            hot()->rdword = d;
        }
        g_dr->delay_slot = 0;
        restore_counter(diff);
    }

    DR_ABI void write_byte_new(int pcaddr, int count, int diff)
    {
        memory_prologue(pcaddr, count, diff);
        const int s = lane_shift_byte(address());
        hot()->wword = hot()->wword << s;
        const uint32_t a = reach_exact(address(), 1);
        if (a != 0)
        {
            r4300_write_aligned_word(g_dr, a & ~3u, hot()->wword, 0xFFu << s);
        }
        memory_epilogue_write(diff);
    }

    DR_ABI void write_hword_new(int pcaddr, int count, int diff)
    {
        memory_prologue(pcaddr, count, diff);
        const int s = lane_shift_half(address());
        hot()->wword = hot()->wword << s;
        const uint32_t a = misaligned(1, 1) ? 0 : reach_exact(address(), 1);
        if (a != 0)
        {
            r4300_write_aligned_word(g_dr, a & ~3u, hot()->wword, 0xFFFFu << s);
        }
        memory_epilogue_write(diff);
    }

    DR_ABI void write_word_new(int pcaddr, int count, int diff)
    {
        memory_prologue(pcaddr, count, diff);
        if (!misaligned(3, 1))
        {
            r4300_write_aligned_word(g_dr, address(), hot()->wword, 0xFFFFFFFFu);
        }
        memory_epilogue_write(diff);
    }

    DR_ABI void write_dword_new(int pcaddr, int count, int diff)
    {
        memory_prologue(pcaddr, count, diff);
        if (!misaligned(7, 1))
        {
            r4300_write_aligned_dword(g_dr, address(), hot()->wdword, ~(uint64_t)0);
        }
        memory_epilogue_write(diff);
    }

    /* SWL, SWR, SDL and SDR outside the direct path (op = the opcode): the bytes of `wdword` (the
       register; its low word for the word forms) are merged into memory through the handlers. */
    DR_ABI void write_lr_new(int pcaddr, int count, int diff, int op)
    {
        memory_prologue(pcaddr, count, diff);
        uint32_t a = address();
        const uint64_t value = hot()->wdword;
        if (op == 0x2A || op == 0x2E)
        {
            /* The word forms fault with their own address, as the interpreter's do. */
            a = reach_exact(a, 1);
            if (a == 0)
            {
                memory_epilogue_write(diff);
                return;
            }
            a = (a & ~3u) | (address() & 3u);
        }
        switch (op)
        {
            case 0x2A: /* SWL */
            {
                const int n = (int)(a & 3) * 8;
                const uint32_t v = (uint32_t)value;
                r4300_write_aligned_word(g_dr, a & ~3u, v >> n, 0xFFFFFFFFu >> n);
                break;
            }
            case 0x2E: /* SWR */
            {
                const int n = (3 - (int)(a & 3)) * 8;
                const uint32_t v = (uint32_t)value;
                r4300_write_aligned_word(g_dr, a & ~3u, v << n, 0xFFFFFFFFu << n);
                break;
            }
            case 0x2C: /* SDL */
            {
                const int n = (int)(a & 7) * 8;
                r4300_write_aligned_dword(g_dr, a & ~7u, value >> n, ~(uint64_t)0 >> n);
                break;
            }
            case 0x2D: /* SDR */
            {
                const int n = (7 - (int)(a & 7)) * 8;
                r4300_write_aligned_dword(g_dr, a & ~7u, value << n, ~(uint64_t)0 << n);
                break;
            }
            default:
                break;
        }
        memory_epilogue_write(diff);
    }

    DR_ABI void MTC0_new(int copr, int count, int diff, int pcaddr)
    {
        struct new_dynarec_hot_state *h = hot();
        h->fake_pc.f.r.nrd = (uint8_t)copr;
        sync_count(count, diff);
        h->pcaddr = pcaddr;
        h->pending_exception = 0;
        cached_interp_MTC0();
        if (copr == CP0_STATUS_REG && h->pending_exception)
        {
            cp0_reg(CP0_COUNT_REG) += g_dr->cp0.count_per_op;
        }
        restore_counter(diff);
        if (h->stop)
        {
            h->pending_exception = 1;
        }
    }

    DR_ABI void MFC0_new(int copr, int count, int diff)
    {
        hot()->fake_pc.f.r.nrd = (uint8_t)copr;
        sync_count(count, diff);
        cached_interp_MFC0();
        restore_counter(diff);
    }

    DR_ABI void ldl_merge(void)
    {
        struct new_dynarec_hot_state *h = hot();
        const int n = (int)((uint32_t)h->rd & 63);
        if (n == 0)
        {
            h->rt = h->rs;
        }
        else
        {
            h->rt = (int64_t)(((uint64_t)h->rs << n) | ((uint64_t)h->rt & ((1ull << n) - 1)));
        }
    }

    DR_ABI void ldr_merge(void)
    {
        struct new_dynarec_hot_state *h = hot();
        const int n = (int)((uint32_t)h->rd & 63);
        if (n >= 56)
        {
            h->rt = h->rs;
        }
        else
        {
            const uint64_t keep = ~((1ull << (n + 8)) - 1);
            h->rt = (int64_t)(((uint64_t)h->rt & keep) | ((uint64_t)h->rs >> (56 - n)));
        }
    }

    DR_ABI void TLBWI_new(int pcaddr, int count, int diff)
    {
        tlb_write(pcaddr, count, diff, false);
    }

    DR_ABI void TLBWR_new(int pcaddr, int count, int diff)
    {
        tlb_write(pcaddr, count, diff, true);
    }

    DR_ABI void TLBR_new(void)
    {
        cached_interp_TLBR();
    }

    DR_ABI void TLBP_new(void)
    {
        cached_interp_TLBP();
    }

    DR_ABI void DMULT_new(void)
    {
        cached_interp_DMULT();
    }

    DR_ABI void DMULTU_new(void)
    {
        cached_interp_DMULTU();
    }

    DR_ABI void DDIV_new(void)
    {
        cached_interp_DDIV();
    }

    DR_ABI void DDIVU_new(void)
    {
        cached_interp_DDIVU();
    }

    DR_ABI void interpret_new(uint32_t word, uint32_t pc, int count, int diff)
    {
        interpret_word(word, pc, count, diff);
    }

    DR_ABI void fpu_slow_new(uint32_t word, uint32_t pc, int count, int diff)
    {
        interpret_word(word, pc, count, diff);
        /* The interpreter sets the host rounding its own way. */
        dynarec_load_fpu_cw();
    }

    DR_ABI void dynarec_gen_interrupt(void)
    {
        gen_interrupt(g_dr);
    }

    DR_ABI void new_dynarec_check_interrupt(void)
    {
        const uint32_t *mi = g_dr->mi->regs;
        r4300_check_interrupt(g_dr, CP0_CAUSE_IP2, (mi[MI_INTR_REG] & mi[MI_INTR_MASK_REG]) != 0);
    }

    /* After a run of exception entries without a branch, the due events are served at the vector
       (r4300_core.exceptions_unserved); Count is up to date here. */
    void serve_due_events(void)
    {
        struct new_dynarec_hot_state *h = hot();
        if (!g_dr->serve_events)
        {
            return;
        }
        g_dr->serve_events = 0;
        h->cycle_count = (int)(cp0_reg(CP0_COUNT_REG) - h->next_interrupt);
        if (h->cycle_count < 0 || h->stop)
        {
            return;
        }
        h->pending_exception = 0;
        gen_interrupt(g_dr);
        if (h->pending_exception)
        {
            dynarec_load_fpu_cw();
        }
    }

    /* Bodies of the hand-written exits: each returns the code to continue at (null: return to the
       caller) and leaves the cycle counter for esi in cycle_count. */

    DR_ABI uint8_t *dynarec_first_block(void)
    {
        struct new_dynarec_hot_state *h = hot();
        dynarec_load_fpu_cw();
        h->pending_exception = 0;
        uint8_t *code = get_addr(0xA4000040u);
        h->cycle_count = (int)(cp0_reg(CP0_COUNT_REG) - h->next_interrupt);
        return h->stop ? (uint8_t *)dyna_stop_exit : code;
    }

    DR_ABI uint8_t *dynarec_cc_event(int cycles)
    {
        struct new_dynarec_hot_state *h = hot();
        cp0_reg(CP0_COUNT_REG) = (uint32_t)cycles + h->next_interrupt;
        // The counter's home as the interpreters keep it, for the handlers: the event queue orders
        // what they queue from an overdue head by it (left as the block entered it, an event due
        // at the head's Count would sort as the latest of all and never be taken).
        h->cycle_count = cycles;
        h->pending_exception = 0;

        /* Clean entries come back for one word of the candidate pages per 2^21 counts. */
        const unsigned w = (cp0_reg(CP0_COUNT_REG) >> 21) & 127;
        uint32_t bits;
        memcpy(&bits, h->restore_candidate + 4 * w, 4);
        if (bits != 0)
        {
            memset(h->restore_candidate + 4 * w, 0, 4);
            try
            {
                for (unsigned b = 0; b < 32; ++b)
                {
                    if (bits & (1u << b))
                    {
                        clean_blocks(32 * w + b);
                    }
                }
            }
            catch (const compile_abort &)
            {
                /* An entry could not be allocated: the machine has stopped. */
            }
        }

        dynarec_gen_interrupt();
        h->cycle_count = (int)(cp0_reg(CP0_COUNT_REG) - h->next_interrupt);
        if (h->stop)
        {
            return (uint8_t *)dyna_stop_exit;
        }
        if (h->pending_exception)
        {
            /* An exception, a state load or a reset moved the program counter. */
            dynarec_load_fpu_cw();
            uint8_t *code = get_addr_ht((uint32_t)h->pcaddr);
            return h->stop ? (uint8_t *)dyna_stop_exit : code;
        }
        return NULL;
    }

    /* The end of a turn of the polling loop in poll_head and poll_period, after the branch's event
       check; `cycles` is the cycle counter there. Answers the Count units the turns skipped take
       (the caller adds them to its counter). Translated code keeps the counter in a register here:
       its home is left as it was. */
    DR_ABI int dynarec_poll_turn(int cycles)
    {
        struct new_dynarec_hot_state *h = hot();
        const int home = h->cycle_count;
        h->cycle_count = cycles;
        cp0_reg(CP0_COUNT_REG) = (uint32_t)cycles + h->next_interrupt;
        poll_turn(g_dr, h->poll_head, h->poll_period);
        const int skipped = h->cycle_count - cycles;
        h->cycle_count = home;
        return skipped;
    }

    DR_ABI uint8_t *dynarec_do_interrupt(void)
    {
        struct new_dynarec_hot_state *h = hot();
        if (h->stop)
        {
            return (uint8_t *)dyna_stop_exit;
        }
        serve_due_events();
        if (h->stop)
        {
            return (uint8_t *)dyna_stop_exit;
        }
        uint8_t *code = get_addr_ht((uint32_t)h->pcaddr);
        h->cycle_count = (int)(cp0_reg(CP0_COUNT_REG) - h->next_interrupt);
        return h->stop ? (uint8_t *)dyna_stop_exit : code;
    }

    DR_ABI uint8_t *dynarec_jump_vaddr(uint32_t vaddr, int cycles)
    {
        struct new_dynarec_hot_state *h = hot();
        h->cycle_count = cycles;
        cp0_reg(CP0_COUNT_REG) = (uint32_t)cycles + h->next_interrupt;
        uint8_t *code = get_addr_ht(vaddr);
        return h->stop ? (uint8_t *)dyna_stop_exit : code;
    }

    /* SYSCALL and coprocessor-unusable: the interpreter's exception entry for the instruction at
       epc (bit 31 of cause: the instruction sits in the delay slot of the branch at epc). */
    DR_ABI uint8_t *dynarec_exception(uint32_t epc, uint32_t cause, int cycles)
    {
        struct new_dynarec_hot_state *h = hot();
        h->cycle_count = cycles;
        cp0_reg(CP0_COUNT_REG) = (uint32_t)cycles + h->next_interrupt;
        const bool ds = (cause & 0x80000000u) != 0;
        cp0_set_exception_cause(hot()->cp0_regs, cause & 0x7FFFFFFFu);
        h->pcaddr = (int)(ds ? epc + 4 : epc);
        g_dr->delay_slot = ds ? 1 : 0;
        exception_general(g_dr);
        g_dr->delay_slot = 0;
        serve_due_events();
        if (h->stop)
        {
            return (uint8_t *)dyna_stop_exit;
        }
        uint8_t *code = get_addr_ht((uint32_t)h->pcaddr);
        return h->stop ? (uint8_t *)dyna_stop_exit : code;
    }

    DR_ABI uint8_t *dynarec_eret(int cycles, uint32_t pc)
    {
        (void)pc;
        struct new_dynarec_hot_state *h = hot();
        /* The ERET's own time, as the interpreters count it. */
        cycles += (int)g_dr->cp0.count_per_op;
        h->cycle_count = cycles;
        cp0_reg(CP0_COUNT_REG) = (uint32_t)cycles + h->next_interrupt;
        g_dr->llbit = 0;
        if (cp0_reg(CP0_STATUS_REG) & CP0_STATUS_ERL)
        {
            /* As the interpreters do: an ERET with the error level set ends the run. */
            DebugMessage(KV64MSG_ERROR, "error in ERET");
            h->stop = 1;
            return (uint8_t *)dyna_stop_exit;
        }
        cp0_reg(CP0_STATUS_REG) &= ~(uint32_t)CP0_STATUS_EXL;
        new_dynarec_check_interrupt();
        h->cycle_count = (int)(cp0_reg(CP0_COUNT_REG) - h->next_interrupt);
        uint32_t target = cp0_reg(CP0_EPC_REG);
        if (h->cycle_count >= 0)
        {
            h->pcaddr = (int)target;
            uint8_t *code = dynarec_cc_event(h->cycle_count);
            if (code != NULL)
            {
                return code;
            }
            target = (uint32_t)h->pcaddr;
        }
        if ((target & 3) != 0)
        {
            /* A return to a misaligned address: the fetch raises an address error. */
            uint8_t *code = fetch_misaligned(target);
            if (h->stop)
            {
                return (uint8_t *)dyna_stop_exit;
            }
            skip_fetch_fault_turns(g_dr, target);
            return code;
        }
        if (fetch_unmapped(target))
        {
            /* A return into a page without a mapping: the fetch faults at once. */
            uint8_t *code = fetch_fault(target);
            if (h->stop)
            {
                return (uint8_t *)dyna_stop_exit;
            }
            skip_fetch_fault_turns(g_dr, target);
            return code;
        }
        uint32_t mask = 0;
        for (int r = 1; r < 32; ++r)
        {
            if (h->regs[r] != (int64_t)(int32_t)h->regs[r])
            {
                mask |= 1u << r;
            }
        }
        if (h->hi != (int64_t)(int32_t)h->hi || h->lo != (int64_t)(int32_t)h->lo)
        {
            mask |= 1;
        }
        uint8_t *code = get_addr_32(target, mask);
        return h->stop ? (uint8_t *)dyna_stop_exit : code;
    }

} // extern "C"
