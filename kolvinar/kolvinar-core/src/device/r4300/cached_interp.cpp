/* The cached interpreter: runs pre-decoded instruction records kept per 4 KiB page. */

#include "device/r4300/cached_interp.h"

#include <stdlib.h>
#include <string.h>

#include "device/r4300/fpu.h"
#include "device/r4300/r4300_core.h"
#include "device/r4300/r4300_machine.h"

struct r4300_core *g_ci_r4300 = NULL;

/* Handlers */

#define PC (r4300->new_dynarec_hot_state.pc)
#define PCADDR (PC->addr)
#define ADD_TO_PC(x) (PC += (x))
#define ADD_TO_PC_SHARED(x)                                                                        \
    do                                                                                             \
    {                                                                                              \
        if (r4300->emumode != EMUMODE_DYNAREC)                                                     \
        {                                                                                          \
            PC += (x);                                                                             \
        }                                                                                          \
    } while (0)

#define rrs (*PC->f.r.rs)
#define rrt (*PC->f.r.rt)
#define rrd (*PC->f.r.rd)
#define rsa (PC->f.r.sa)
#define rfs (PC->f.r.nrd)
#define RRT_IS_R0 (PC->f.r.rt == &r4300->new_dynarec_hot_state.regs[0])
#define irs (*PC->f.i.rs)
#define irt (*PC->f.i.rt)
#define iimmediate (PC->f.i.immediate)
#define IRT_IS_R0 (PC->f.i.rt == &r4300->new_dynarec_hot_state.regs[0])
#define jinst_index (PC->f.j.inst_index)
#define lfbase (PC->f.lf.base)
#define lfft (PC->f.lf.ft)
#define lfoffset (PC->f.lf.offset)
#define cffs (PC->f.cf.fs)
#define cfft (PC->f.cf.ft)
#define cffd (PC->f.cf.fd)

#define DECLARE_INSTRUCTION(name)                                                                  \
    static inline void ci_body_##name(struct r4300_core *r4300);                                   \
    void cached_interp_##name(void)                                                                \
    {                                                                                              \
        ci_body_##name(g_ci_r4300);                                                                \
    }                                                                                              \
    static inline void ci_body_##name(struct r4300_core *r4300)

#define DECLARE_JUMP(name, destination, condition, link, likely, cop1)                             \
    static inline void ci_jump_##name(struct r4300_core *r4300, int out)                           \
    {                                                                                              \
        if ((cop1) && r4300_cop1_unusable(r4300))                                                  \
        {                                                                                          \
            return;                                                                                \
        }                                                                                          \
        const int take_jump = (condition);                                                         \
        const uint32_t jump_target = (destination);                                                \
        int64_t *const link_register = (link);                                                     \
        if (link_register != NULL && link_register != &r4300->new_dynarec_hot_state.regs[0])       \
        {                                                                                          \
            *link_register = SE32(PCADDR + 8);                                                     \
        }                                                                                          \
        if (!(likely) || take_jump)                                                                \
        {                                                                                          \
            ADD_TO_PC(1);                                                                          \
            r4300->delay_slot = 1;                                                                 \
            PC->ops();                                                                             \
            r4300_update_count(r4300);                                                             \
            r4300->delay_slot = 0;                                                                 \
            if (take_jump && !r4300->skip_jump)                                                    \
            {                                                                                      \
                const struct precomp_block *actual = r4300->cached_interp.actual;                  \
                /* In-block only while the target is still inside the current block (a jump in the \
                   delay slot may have moved it). */                                               \
                if (!out && jump_target - actual->start < actual->end - actual->start)             \
                {                                                                                  \
                    PC = actual->block + ((jump_target - actual->start) >> 2);                     \
                }                                                                                  \
                else                                                                               \
                {                                                                                  \
                    generic_jump_to(r4300, jump_target);                                           \
                }                                                                                  \
            }                                                                                      \
        }                                                                                          \
        else                                                                                       \
        {                                                                                          \
            ADD_TO_PC(2);                                                                          \
            r4300_update_count(r4300);                                                             \
        }                                                                                          \
        r4300->cp0.last_addr = PCADDR;                                                             \
        if (r4300->new_dynarec_hot_state.cycle_count >= 0)                                         \
        {                                                                                          \
            gen_interrupt(r4300);                                                                  \
        }                                                                                          \
    }                                                                                              \
    void cached_interp_##name(void)                                                                \
    {                                                                                              \
        ci_jump_##name(g_ci_r4300, 0);                                                             \
    }                                                                                              \
    void cached_interp_##name##_OUT(void)                                                          \
    {                                                                                              \
        ci_jump_##name(g_ci_r4300, 1);                                                             \
    }                                                                                              \
    void cached_interp_##name##_IDLE(void)                                                         \
    {                                                                                              \
        struct r4300_core *const r4300 = g_ci_r4300;                                               \
        if ((cop1) && r4300_cop1_unusable(r4300))                                                  \
        {                                                                                          \
            return;                                                                                \
        }                                                                                          \
        if (condition)                                                                             \
        {                                                                                          \
            struct new_dynarec_hot_state *hot = &r4300->new_dynarec_hot_state;                     \
            r4300_update_count(r4300);                                                             \
            if (hot->cycle_count < 0)                                                              \
            {                                                                                      \
                hot->cp0_regs[CP0_COUNT_REG] -= (uint32_t)hot->cycle_count;                        \
                hot->cycle_count = 0;                                                              \
            }                                                                                      \
        }                                                                                          \
        ci_jump_##name(r4300, 0);                                                                  \
    }

#include "device/r4300/mips_instructions.def"

void cached_interp_NI(void)
{
    struct r4300_core *const r4300 = g_ci_r4300;
    const uint32_t *word = fast_mem_access(r4300, PCADDR);
    DebugMessage(KV64MSG_ERROR, "NI() @ 0x%X", PCADDR);
    DebugMessage(KV64MSG_ERROR, "opcode not implemented: %X:%X", PCADDR, word ? *word : 0);
    r4300->new_dynarec_hot_state.stop = 1;
}

void cached_interp_RESERVED(void)
{
    struct r4300_core *const r4300 = g_ci_r4300;
    const uint32_t *word = fast_mem_access(r4300, PCADDR);
    DebugMessage(KV64MSG_ERROR, "reserved opcode: %X:%X", PCADDR, word ? *word : 0);
    r4300->new_dynarec_hot_state.stop = 1;
}

#include "device/r4300/cached_interp_tables.inc"

/* Blocks */

static inline int block_is_unmapped(const struct precomp_block *b)
{
    return b->end >= 0x80000000u && b->start <= 0xBFFFFFFFu;
}

static inline int addr_is_unmapped(uint32_t address)
{
    return (address & 0xC0000000u) == 0x80000000u;
}

int get_block_length(const struct precomp_block *block)
{
    return (int)((block->end - block->start) >> 2);
}

size_t get_block_memsize(const struct precomp_block *block)
{
    const uint32_t d = block->end - block->start;
    return (size_t)(d / 4 + d / 16 + 1) * sizeof(struct precomp_instr);
}

/* Slots of a page's array: the page's own words, the overflow of runs, and the sentinels. */
static inline size_t block_slots(const struct precomp_block *block)
{
    const uint32_t d = block->end - block->start;
    return d / 4 + d / 16 + 1;
}

void init_page_flags(struct cached_interp *cinterp)
{
    fill_mem_range(cinterp->invalid_code, 1, sizeof(cinterp->invalid_code));
    cinterp->actual = NULL;
}

/* The table of page records starts null (a zeroed processor record) and free_blocks leaves it
   so: only the pages that were given a record are walked, and nothing is cleared whole. */
void init_blocks(struct cached_interp *cinterp)
{
    free_blocks(cinterp);
    init_page_flags(cinterp);
}

void free_blocks(struct cached_interp *cinterp)
{
    for (size_t w = 0; w < CACHED_INTERP_PAGES / 64; ++w)
    {
        for (uint64_t bits = cinterp->block_pages[w]; bits != 0; bits &= bits - 1)
        {
            const size_t i = 64 * w + (size_t)__builtin_ctzll(bits);
            if (cinterp->blocks[i] == NULL)
            {
                continue;
            }
            if (cinterp->free_block != NULL)
            {
                cinterp->free_block(cinterp->blocks[i]);
            }
            else
            {
                cached_interp_free_block(cinterp->blocks[i]);
            }
            free(cinterp->blocks[i]);
            cinterp->blocks[i] = NULL;
        }
        cinterp->block_pages[w] = 0;
    }
    cinterp->actual = NULL;
}

void cached_interp_free_block(struct precomp_block *block)
{
    free(block->block);
    block->block = NULL;
}

void cached_interp_init_block(struct r4300_core *r4300, uint32_t address)
{
    struct cached_interp *ci = &r4300->cached_interp;

    for (;;)
    {
        const uint32_t page = address >> 12;
        struct precomp_block *b = ci->blocks[page];
        if (b == NULL)
        {
            b = (struct precomp_block *)calloc(1, sizeof(*b));
            if (b == NULL)
            {
                DebugMessage(KV64MSG_ERROR,
                             "Memory error: couldn't allocate memory for cached interpreter.");
                return;
            }
            b->start = address & ~0xFFFu;
            b->end = b->start + 0x1000;
            ci->blocks[page] = b;
            ci->block_pages[page / 64] |= (uint64_t)1 << (page % 64);
        }

        const size_t length = (size_t)get_block_length(b);
        if (b->block == NULL)
        {
            const size_t slots = block_slots(b);
            b->block = (struct precomp_instr *)calloc(slots, sizeof(struct precomp_instr));
            if (b->block == NULL)
            {
                DebugMessage(KV64MSG_ERROR,
                             "Memory error: couldn't allocate memory for cached interpreter.");
                return;
            }
            /* Overflow slots start as sentinels so that no slot is ever without a handler. */
            for (size_t k = length; k < slots; ++k)
            {
                b->block[k].ops = cached_interp_FIN_BLOCK;
                b->block[k].addr = b->start + (uint32_t)(4 * k);
            }
        }

        for (size_t k = 0; k < length; ++k)
        {
            b->block[k].addr = b->start + (uint32_t)(4 * k);
            b->block[k].ops = ci->not_compiled;
        }
        ci->invalid_code[b->start >> 12] = 0;

        if (block_is_unmapped(b))
        {
            const uint32_t alias = b->start ^ 0x20000000u;
            if (ci->invalid_code[alias >> 12])
            {
                address = alias;
                continue;
            }
            return;
        }

        const uint32_t p = tlb_lookup_quiet(&r4300->cp0.tlb, b->start, 2);
        if (p == 0)
        {
            return;
        }
        ci->invalid_code[p >> 12] = 0;
        cached_interp_init_block(r4300, p);
        const uint32_t q = p + (b->end - 4 - b->start);
        ci->invalid_code[q >> 12] = 0;
        address = q;
    }
}

/* One code word, read without raising anything; 0 when the address has no storage. */
static int read_code_word(struct r4300_core *r4300, uint32_t address, uint32_t *word)
{
    if (!addr_is_unmapped(address))
    {
        address = tlb_lookup_quiet(&r4300->cp0.tlb, address, 2);
        if (address == 0)
        {
            return 0;
        }
    }
    const uint32_t *p = mem_base_u32(r4300->mem->base, address & 0x1FFFFFFCu);
    if (p == NULL)
    {
        return 0;
    }
    *word = *p;
    return 1;
}

void cached_interp_recompile_block(struct r4300_core *r4300, const uint32_t *iw,
                                   struct precomp_block *block, uint32_t address)
{
    (void)iw; /* words are fetched one by one, each bounded by the memory block */
    struct cached_interp *ci = &r4300->cached_interp;
    const int mapped = !block_is_unmapped(block);
    const uint32_t length = (block->end - block->start) / 4;
    const uint32_t limit = length + (block->end - block->start) / 16 - 2;
    const uint32_t slots = (uint32_t)block_slots(block);
    enum
    {
        OPEN,
        ONE_MORE,
        DONE
    } state = OPEN;

    block->xxhash = 0;

    uint32_t i = (address >> 2) & 0x3FF;
    uint32_t last = i;
    uint32_t next_word = 0;
    int have_next = read_code_word(r4300, block->start + 4 * i, &next_word);

    while (state != DONE && have_next)
    {
        struct precomp_instr *inst = &block->block[i];
        const uint32_t inst_addr = block->start + 4 * i;
        const uint32_t word = next_word;
        inst->addr = inst_addr;

        if ((block->start & 0xC0000000u) != 0x80000000u)
        {
            const uint32_t phys = tlb_lookup_quiet(&r4300->cp0.tlb, inst_addr, 0);
            if (phys != 0)
            {
                struct precomp_block *pb = ci->blocks[phys >> 12];
                if (pb != NULL && pb->block != NULL)
                {
                    struct precomp_instr *ps = &pb->block[(phys >> 2) & 0x3FF];
                    if (ps->ops == ci->not_compiled)
                    {
                        ps->ops = ci->not_compiled2;
                    }
                }
            }
        }

        have_next = read_code_word(r4300, inst_addr + 4, &next_word);
        const enum r4300_opcode id =
            r4300_decode(inst, r4300, r4300_get_idec(word), word, have_next ? next_word : 0, block);
        last = i;

        if (i >= limit)
        {
            state = DONE;
        }
        if (i < length - 1 || (!mapped && block->start != 0xA4000000u))
        {
            if (id == R4300_OP_ERET || state == ONE_MORE)
            {
                state = DONE;
            }
        }
        else
        {
            state = DONE;
        }
        if ((id == R4300_OP_J || id == R4300_OP_J_OUT || id == R4300_OP_JR ||
             id == R4300_OP_JR_OUT) &&
            (i < length - 1 || !mapped) && state != DONE)
        {
            state = ONE_MORE;
        }
        ++i;
        if (i + 2 >= slots)
        {
            state = DONE; /* keep room for the sentinels */
        }
    }

    if (last + 1 < length)
    {
        return;
    }
    /* The run reached the end of the page: sentinels continue at the address after the run. Both
       are always written, so a branch ending a run at its limit falls through to a handler. */
    if (last + 1 < slots)
    {
        block->block[last + 1].ops = cached_interp_FIN_BLOCK;
        block->block[last + 1].addr = block->start + 4 * (last + 1);
    }
    if (last + 2 < slots)
    {
        block->block[last + 2].ops = cached_interp_FIN_BLOCK;
        block->block[last + 2].addr = block->start + 4 * (last + 2);
    }
}

uint32_t update_invalid_addr(struct r4300_core *r4300, uint32_t address)
{
    char *invalid_code = r4300->cached_interp.invalid_code;

    if (addr_is_unmapped(address))
    {
        const uint32_t page = address >> 12;
        const uint32_t alias = page ^ 0x20000u;
        if (invalid_code[page] || invalid_code[alias])
        {
            invalid_code[page] = 1;
            invalid_code[alias] = 1;
        }
        return address;
    }

    const uint32_t paddr = virtual_to_physical_address(r4300, address, 2);
    if (paddr == 0)
    {
        return 0;
    }
    update_invalid_addr(r4300, paddr);
    const uint32_t first = (paddr - (address & 0xFFFu)) >> 12;
    const uint32_t lastp = (paddr - (address & 0xFFFu) + 0xFFCu) >> 12;
    const uint32_t vpage = address >> 12;
    if (invalid_code[vpage] || invalid_code[first] || invalid_code[lastp])
    {
        invalid_code[vpage] = 1;
        invalid_code[first] = 1;
        invalid_code[lastp] = 1;
    }
    return paddr;
}

void cached_interpreter_jump_to(struct r4300_core *r4300, uint32_t address)
{
    struct cached_interp *ci = &r4300->cached_interp;

    if (r4300->skip_jump)
    {
        return;
    }
    if ((address & 3) != 0)
    {
        /* The fetch at the target raises the address error (EPC is the target itself). */
        address_error_exception(r4300, address, address, 0);
        skip_fetch_fault_turns(r4300, address);
        return;
    }
    struct precomp_instr *const from = r4300->new_dynarec_hot_state.pc;
    if (update_invalid_addr(r4300, address) == 0)
    {
        /* The refill exception names the address; its vector may hold this very instruction (an
           ERET returning into the fault), so an unmoved PC alone does not tell. */
        const int raised = r4300_cp0_regs(&r4300->cp0)[CP0_BADVADDR_REG] == address;
        if (r4300->new_dynarec_hot_state.pc == from && !r4300->skip_jump && !raised)
        {
            /* No mapping and no exception (suppressed): nothing could ever run there. */
            DebugMessage(KV64MSG_ERROR, "Jump to %08X failed: no TLB mapping", address);
            r4300->new_dynarec_hot_state.stop = 1;
        }
        else if (raised)
        {
            skip_fetch_fault_turns(r4300, address);
        }
        return; /* otherwise the TLB refill exception has moved the current instruction */
    }
    if (ci->invalid_code[address >> 12])
    {
        ci->init_block(r4300, address);
    }
    struct precomp_block *b = ci->blocks[address >> 12];
    if (b == NULL || b->block == NULL)
    {
        return;
    }
    ci->actual = b;
    r4300->new_dynarec_hot_state.pc = b->block + ((address - b->start) >> 2);
}

void invalidate_cached_code_brenvik(struct r4300_core *r4300, uint32_t address, size_t size)
{
    struct cached_interp *ci = &r4300->cached_interp;

    if (size == 0)
    {
        memset(ci->invalid_code, 1, sizeof(ci->invalid_code));
        return;
    }

    /* Walk in 64 bits so that a range reaching the top of the address space ends. */
    const uint64_t end = (uint64_t)address + size;
    uint64_t a = address & ~3u;
    while (a < end)
    {
        const uint32_t addr = (uint32_t)a;
        const uint32_t page = addr >> 12;
        const uint64_t next_page = ((uint64_t)page + 1) << 12;
        if (ci->invalid_code[page])
        {
            a = next_page;
            continue;
        }
        const struct precomp_block *b = ci->blocks[page];
        if (b == NULL || b->block == NULL || b->block[(addr >> 2) & 0x3FF].ops != ci->not_compiled)
        {
            ci->invalid_code[page] = 1;
            a = next_page;
            continue;
        }
        a += 4;
    }
}

void cached_interp_NOTCOMPILED(void)
{
    struct r4300_core *const r4300 = g_ci_r4300;
    struct precomp_instr *const slot = PC;
    struct precomp_block *block = r4300->cached_interp.blocks[slot->addr >> 12];

    /* Translating the instruction's own address (same page as the block's start) keeps the EPC of a
       fetch miss at the instruction. */
    const uint32_t *mem = (block != NULL) ? fast_mem_access(r4300, slot->addr) : NULL;
    if (mem == NULL || block == NULL || block->block == NULL)
    {
        if (PC == slot)
        {
            /* Nothing to decode here and no exception moved us: stop rather than spin. */
            DebugMessage(KV64MSG_ERROR, "not compiled exception");
            r4300->new_dynarec_hot_state.stop = 1;
        }
        return;
    }

    r4300->cached_interp.recompile_block(r4300, mem, block, slot->addr);
    if (PC->ops == cached_interp_NOTCOMPILED || PC->ops == cached_interp_NOTCOMPILED2)
    {
        DebugMessage(KV64MSG_ERROR, "not compiled exception");
        r4300->new_dynarec_hot_state.stop = 1;
        return;
    }
    PC->ops();
}

void cached_interp_NOTCOMPILED2(void)
{
    cached_interp_NOTCOMPILED();
}

void cached_interp_SERVE_EVENTS(void)
{
    struct r4300_core *const r4300 = g_ci_r4300;
    struct precomp_instr *const slot = PC;
    const uint32_t vector = slot->addr;
    r4300_update_count(r4300);
    if (r4300->new_dynarec_hot_state.cycle_count >= 0)
    {
        gen_interrupt(r4300);
        if (PC != slot || r4300->new_dynarec_hot_state.stop)
        {
            return;
        }
    }
    r4300->serve_events = 0;
    generic_jump_to(r4300, vector);
}

void cached_interp_FIN_BLOCK(void)
{
    struct r4300_core *const r4300 = g_ci_r4300;
    const uint32_t next = (PC - 1)->addr + 4;

    if (!r4300->delay_slot)
    {
        /* Straight-line code that runs off the end of a decoded run checks for due events first
           (this slot stands at the next instruction's address), so that code without a branch,
           such as a run of empty memory, cannot hold them off for ever. An event that moved the
           PC (an interrupt taken) leaves it there. */
        r4300_update_count(r4300);
        r4300->cp0.last_addr = next;
        if (r4300->new_dynarec_hot_state.cycle_count >= 0)
        {
            struct precomp_instr *const here = PC;
            gen_interrupt(r4300);
            if (PC != here || r4300->new_dynarec_hot_state.stop)
            {
                return;
            }
        }
        generic_jump_to(r4300, next);
        return; /* the run loop continues at the new slot */
    }

    struct precomp_block *const saved_actual = r4300->cached_interp.actual;
    struct precomp_instr *const saved_pc = PC;
    generic_jump_to(r4300, next);
    if (r4300->skip_jump || PC == saved_pc)
    {
        return;
    }
    PC->ops();
    if (r4300->skip_jump)
    {
        return; /* the delay-slot instruction took an exception */
    }
    r4300->cached_interp.actual = saved_actual;
    PC = saved_pc + 1;
}

/* The branch of a polling loop: the branch as decoded, then the end of a turn if it went back to
   the loop's head. */
static void cached_interp_POLL_BRANCH(void)
{
    struct r4300_core *const r4300 = g_ci_r4300;
    const struct precomp_instr *const branch = PC;
    const uint32_t head = branch->addr + 4 + 4 * (uint32_t)(int32_t)branch->f.i.immediate;
    const uint32_t period = ((branch->addr - head) / 4 + 2) * r4300->cp0.count_per_op;
    branch->f.i.poll_branch();
    if (PC->addr == head && !r4300->new_dynarec_hot_state.stop)
    {
        poll_turn(r4300, head, period);
    }
}

/* Whether the loop from head to the branch at `branch` (both in one decoded page) polls. */
static int polling_loop(struct r4300_core *r4300, uint32_t head, uint32_t branch)
{
    if (!r4300_poll_skip_enabled || branch - head > 4 * (POLL_LOOP_MAX_WORDS - 2))
    {
        return 0;
    }
    uint32_t words[POLL_LOOP_MAX_WORDS];
    const size_t n = (branch - head) / 4 + 2;
    for (size_t k = 0; k < n; ++k)
    {
        if (!read_code_word(r4300, head + 4 * (uint32_t)k, &words[k]))
        {
            return 0;
        }
    }
    return poll_loop_recognize(words, n);
}

/* Decoding */

static inline void *u53_ptr(struct r4300_core *r4300, uint32_t iw, uint8_t u53, uint8_t *field)
{
    const size_t off = idec_u53(iw, u53, field);
    return off ? (void *)((char *)r4300 + off) : NULL;
}

static enum r4300_opcode install(struct precomp_instr *inst, enum r4300_opcode id)
{
    inst->ops = ci_table[id];
    return id;
}

static enum r4300_opcode install_nop(struct precomp_instr *inst)
{
    inst->ops = cached_interp_NOP;
    return R4300_OP_NOP;
}

/* How an r-form instruction treats r0 as its destination: it does nothing when its rd or its rt
 * is r0, or it runs whatever the registers. */
enum r_form_rule
{
    R_FORM_NONE,
    R_FORM_R0_RD,
    R_FORM_R0_RT,
    R_FORM_ALWAYS,
};

static enum r_form_rule r_form_rule_of(enum r4300_opcode id)
{
    switch (id)
    {
        case R4300_OP_ADD:
        case R4300_OP_ADDU:
        case R4300_OP_AND:
        case R4300_OP_DADD:
        case R4300_OP_DADDU:
        case R4300_OP_DSLL:
        case R4300_OP_DSLL32:
        case R4300_OP_DSLLV:
        case R4300_OP_DSRA:
        case R4300_OP_DSRA32:
        case R4300_OP_DSRAV:
        case R4300_OP_DSRL:
        case R4300_OP_DSRL32:
        case R4300_OP_DSRLV:
        case R4300_OP_DSUB:
        case R4300_OP_DSUBU:
        case R4300_OP_MFHI:
        case R4300_OP_MFLO:
        case R4300_OP_NOR:
        case R4300_OP_OR:
        case R4300_OP_SLL:
        case R4300_OP_SLLV:
        case R4300_OP_SLT:
        case R4300_OP_SLTU:
        case R4300_OP_SRA:
        case R4300_OP_SRAV:
        case R4300_OP_SRL:
        case R4300_OP_SRLV:
        case R4300_OP_SUB:
        case R4300_OP_SUBU:
        case R4300_OP_XOR:
            return R_FORM_R0_RD;
        case R4300_OP_CFC0:
        case R4300_OP_CFC1:
        case R4300_OP_CFC2:
        case R4300_OP_DMFC0:
        case R4300_OP_DMFC1:
        case R4300_OP_DMFC2:
        case R4300_OP_MFC0:
        case R4300_OP_MFC1:
        case R4300_OP_MFC2:
            return R_FORM_R0_RT;
        case R4300_OP_CTC0:
        case R4300_OP_CTC1:
        case R4300_OP_CTC2:
        case R4300_OP_DDIV:
        case R4300_OP_DDIVU:
        case R4300_OP_DIV:
        case R4300_OP_DIVU:
        case R4300_OP_DMTC0:
        case R4300_OP_DMTC1:
        case R4300_OP_DMTC2:
        case R4300_OP_DMULT:
        case R4300_OP_DMULTU:
        case R4300_OP_MTC0:
        case R4300_OP_MTC1:
        case R4300_OP_MTC2:
        case R4300_OP_MTHI:
        case R4300_OP_MTLO:
        case R4300_OP_MULT:
        case R4300_OP_MULTU:
        case R4300_OP_NOP:
        case R4300_OP_TEQ:
        case R4300_OP_TGE:
        case R4300_OP_TGEU:
        case R4300_OP_TLT:
        case R4300_OP_TLTU:
        case R4300_OP_TNE:
        case R4300_OP_JALR:
            return R_FORM_ALWAYS;
        default:
            return R_FORM_NONE;
    }
}

static enum r4300_opcode decode_r_form(struct precomp_instr *inst, struct r4300_core *r4300,
                                       const struct r4300_idec *idec, uint32_t iw,
                                       enum r4300_opcode id, enum r_form_rule rule)
{
    uint8_t f0 = 0, f1 = 0, f2 = 0, f3 = 0;
    inst->f.r.rd = (int64_t *)u53_ptr(r4300, iw, idec->u53[0], &f0);
    inst->f.r.rt = (int64_t *)u53_ptr(r4300, iw, idec->u53[1], &f1);
    inst->f.r.rs = (int64_t *)u53_ptr(r4300, iw, idec->u53[2], &f2);
    idec_u53(iw, idec->u53[3], &f3);
    inst->f.r.sa = f3;
    inst->f.r.nrd = f0;
    if (id == R4300_OP_JALR)
    {
        inst->ops = cached_interp_JALR_OUT;
        return R4300_OP_JALR_OUT;
    }
    switch (rule)
    {
        case R_FORM_R0_RD:
            return (f0 == 0) ? install_nop(inst) : install(inst, id);
        case R_FORM_R0_RT:
            return (f1 == 0) ? install_nop(inst) : install(inst, id);
        default:
            return install(inst, id);
    }
}

/* The i-form instructions: those that do nothing when rt is r0, those that run whatever it is (a
 * load into r0 still reads, and may fault; LL, LLD, SC and SCD link and store with r0 too), JR,
 * and the branches. */
enum i_form_rule
{
    I_FORM_NONE,
    I_FORM_R0_RT,
    I_FORM_ALWAYS,
    I_FORM_JR,
    I_FORM_BRANCH,
};

static enum i_form_rule i_form_rule_of(enum r4300_opcode id)
{
    switch (id)
    {
        case R4300_OP_ADDI:
        case R4300_OP_ADDIU:
        case R4300_OP_ANDI:
        case R4300_OP_DADDI:
        case R4300_OP_DADDIU:
        case R4300_OP_LUI:
        case R4300_OP_ORI:
        case R4300_OP_SLTI:
        case R4300_OP_SLTIU:
        case R4300_OP_XORI:
            return I_FORM_R0_RT;
        case R4300_OP_LB:
        case R4300_OP_LBU:
        case R4300_OP_LD:
        case R4300_OP_LDL:
        case R4300_OP_LDR:
        case R4300_OP_LH:
        case R4300_OP_LHU:
        case R4300_OP_LW:
        case R4300_OP_LWL:
        case R4300_OP_LWR:
        case R4300_OP_LWU:
        case R4300_OP_LL:
        case R4300_OP_LLD:
        case R4300_OP_SC:
        case R4300_OP_LDC2:
        case R4300_OP_LWC2:
        case R4300_OP_SB:
        case R4300_OP_SCD:
        case R4300_OP_SD:
        case R4300_OP_SDC2:
        case R4300_OP_SDL:
        case R4300_OP_SDR:
        case R4300_OP_SH:
        case R4300_OP_SW:
        case R4300_OP_SWC2:
        case R4300_OP_SWL:
        case R4300_OP_SWR:
        case R4300_OP_TEQI:
        case R4300_OP_TGEI:
        case R4300_OP_TGEIU:
        case R4300_OP_TLTI:
        case R4300_OP_TLTIU:
        case R4300_OP_TNEI:
            return I_FORM_ALWAYS;
        case R4300_OP_JR:
            return I_FORM_JR;
        case R4300_OP_BC0F:
        case R4300_OP_BC0FL:
        case R4300_OP_BC0T:
        case R4300_OP_BC0TL:
        case R4300_OP_BC1F:
        case R4300_OP_BC1FL:
        case R4300_OP_BC1T:
        case R4300_OP_BC1TL:
        case R4300_OP_BC2F:
        case R4300_OP_BC2FL:
        case R4300_OP_BC2T:
        case R4300_OP_BC2TL:
        case R4300_OP_BEQ:
        case R4300_OP_BEQL:
        case R4300_OP_BGEZ:
        case R4300_OP_BGEZAL:
        case R4300_OP_BGEZALL:
        case R4300_OP_BGEZL:
        case R4300_OP_BGTZ:
        case R4300_OP_BGTZL:
        case R4300_OP_BLEZ:
        case R4300_OP_BLEZL:
        case R4300_OP_BLTZ:
        case R4300_OP_BLTZAL:
        case R4300_OP_BLTZALL:
        case R4300_OP_BLTZL:
        case R4300_OP_BNE:
        case R4300_OP_BNEL:
            return I_FORM_BRANCH;
        default:
            return I_FORM_NONE;
    }
}

/* A branch to itself over an empty delay slot is an idle loop (id + 1); a branch that leaves the
 * block, or sits in its last slot, goes out (id + 2); a loop inside the page that only polls is
 * marked as such. */
static enum r4300_opcode decode_branch(struct precomp_instr *inst, struct r4300_core *r4300,
                                       const struct r4300_idec *idec, uint32_t iw, uint32_t next_iw,
                                       const struct precomp_block *block, enum r4300_opcode id)
{
    const uint32_t target = inst->addr + 4 + (uint32_t)idec_imm(iw, idec);
    if (target == inst->addr && next_iw == 0)
    {
        return install(inst, (enum r4300_opcode)(id + 1));
    }
    if (target != inst->addr &&
        (target < block->start || target >= block->end || inst->addr == block->end - 4))
    {
        return install(inst, (enum r4300_opcode)(id + 2));
    }
    install(inst, id);
    /* A loop inside the page, its delay slot too. */
    if (target <= inst->addr && inst->addr != block->end - 4 &&
        polling_loop(r4300, target, inst->addr))
    {
        inst->f.i.poll_branch = inst->ops;
        inst->ops = cached_interp_POLL_BRANCH;
    }
    return id;
}

static enum r4300_opcode decode_i_form(struct precomp_instr *inst, struct r4300_core *r4300,
                                       const struct r4300_idec *idec, uint32_t iw, uint32_t next_iw,
                                       const struct precomp_block *block, enum r4300_opcode id,
                                       enum i_form_rule rule)
{
    uint8_t f1 = 0, f2 = 0;
    inst->f.i.rt = (int64_t *)u53_ptr(r4300, iw, idec->u53[1], &f1);
    inst->f.i.rs = (int64_t *)u53_ptr(r4300, iw, idec->u53[2], &f2);
    inst->f.i.immediate = (int16_t)(iw & 0xFFFF);
    switch (rule)
    {
        case I_FORM_R0_RT:
            return (f1 == 0) ? install_nop(inst) : install(inst, id);
        case I_FORM_JR:
            inst->ops = cached_interp_JR_OUT;
            return R4300_OP_JR_OUT;
        case I_FORM_BRANCH:
            return decode_branch(inst, r4300, idec, iw, next_iw, block, id);
        default:
            return install(inst, id);
    }
}

/* J and JAL: to itself over an empty delay slot is an idle loop, out of the block goes out. */
static enum r4300_opcode decode_jump(struct precomp_instr *inst, const struct r4300_idec *idec,
                                     uint32_t iw, uint32_t next_iw,
                                     const struct precomp_block *block, enum r4300_opcode id)
{
    inst->f.j.inst_index = iw & 0x3FFFFFFu;
    const uint32_t target =
        ((uint32_t)idec_imm(iw, idec) & 0x0FFFFFFFu) | (inst->addr & 0xF0000000u);
    if (target == inst->addr)
    {
        return install(inst, (next_iw == 0) ? (enum r4300_opcode)(id + 1) : id);
    }
    if (target < block->start || target >= block->end || inst->addr == block->end - 4)
    {
        return install(inst, (enum r4300_opcode)(id + 2));
    }
    return install(inst, id);
}

/* The CP1 arithmetic: the handler is chosen by the format field (single, double, or the word and
 * long conversions); a format the instruction lacks is reserved. */
static enum r4300_opcode decode_cp1(struct precomp_instr *inst, uint32_t iw, enum r4300_opcode id)
{
    inst->f.cf.fs = (uint8_t)((iw >> 11) & 0x1F);
    inst->f.cf.ft = (uint8_t)((iw >> 16) & 0x1F);
    inst->f.cf.fd = (uint8_t)((iw >> 6) & 0x1F);
    const unsigned int fmt = (iw >> 21) & 0x1F;
    const unsigned int k = (unsigned int)(id - R4300_OP_CP1_ABS);
    void (*h)(void) = NULL;
    if (id == R4300_OP_CP1_CVT_D && (fmt == 20 || fmt == 21))
    {
        h = (fmt == 20) ? cached_interp_CVT_D_W : cached_interp_CVT_D_L;
    }
    else if (id == R4300_OP_CP1_CVT_S && (fmt == 20 || fmt == 21))
    {
        h = (fmt == 20) ? cached_interp_CVT_S_W : cached_interp_CVT_S_L;
    }
    else if (fmt == 16)
    {
        h = ci_cp1_s[k];
    }
    else if (fmt == 17)
    {
        h = ci_cp1_d[k];
    }
    if (h == NULL)
    {
        inst->ops = cached_interp_RESERVED;
        return R4300_OP_RESERVED;
    }
    inst->ops = h;
    return id;
}

enum r4300_opcode r4300_decode(struct precomp_instr *inst, struct r4300_core *r4300,
                               const struct r4300_idec *idec, uint32_t iw, uint32_t next_iw,
                               const struct precomp_block *block)
{
    const enum r4300_opcode id = idec->opcode;

    const enum r_form_rule r_rule = r_form_rule_of(id);
    if (r_rule != R_FORM_NONE)
    {
        return decode_r_form(inst, r4300, idec, iw, id, r_rule);
    }
    const enum i_form_rule i_rule = i_form_rule_of(id);
    if (i_rule != I_FORM_NONE)
    {
        return decode_i_form(inst, r4300, idec, iw, next_iw, block, id, i_rule);
    }

    switch (id)
    {
        case R4300_OP_J:
        case R4300_OP_JAL:
            return decode_jump(inst, idec, iw, next_iw, block, id);

        case R4300_OP_LDC1:
        case R4300_OP_LWC1:
        case R4300_OP_SDC1:
        case R4300_OP_SWC1:
            inst->f.lf.base = (uint8_t)((iw >> 21) & 0x1F);
            inst->f.lf.ft = (uint8_t)((iw >> 16) & 0x1F);
            inst->f.lf.offset = (int16_t)(iw & 0xFFFF);
            return install(inst, id);

        case R4300_OP_RESERVED:
        case R4300_OP_BREAK:
        case R4300_OP_CACHE:
        case R4300_OP_ERET:
        case R4300_OP_SYNC:
        case R4300_OP_SYSCALL:
        case R4300_OP_TLBP:
        case R4300_OP_TLBR:
        case R4300_OP_TLBWI:
        case R4300_OP_TLBWR:
            return install(inst, id);

        default:
            break;
    }

    if (id >= R4300_OP_CP1_ABS && id <= R4300_OP_CP1_TRUNC_W)
    {
        return decode_cp1(inst, iw, id);
    }

    DebugMessage(KV64MSG_ERROR, "invalid instruction: %08x", iw);
    return install(inst, id);
}

/* Run loop */

void run_cached_interpreter(struct r4300_core *r4300)
{
    struct new_dynarec_hot_state *const hot = &r4300->new_dynarec_hot_state;
    g_ci_r4300 = r4300;
    while (!hot->stop)
    {
        hot->pc->ops();
    }
}

void cached_interp_start(struct r4300_core *r4300)
{
    struct cached_interp *ci = &r4300->cached_interp;

    r4300->emumode = EMUMODE_INTERPRETER;
    g_ci_r4300 = r4300;
    ci->fin_block = cached_interp_FIN_BLOCK;
    ci->not_compiled = cached_interp_NOTCOMPILED;
    ci->not_compiled2 = cached_interp_NOTCOMPILED2;
    ci->init_block = cached_interp_init_block;
    ci->free_block = cached_interp_free_block;
    ci->recompile_block = cached_interp_recompile_block;

    init_blocks(ci);
    r4300->new_dynarec_hot_state.pc = &r4300->interp_PC;
    cached_interpreter_jump_to(r4300, 0xA4000040);

    if (ci->actual == NULL || ci->actual->block == NULL)
    {
        free_blocks(ci);
        return;
    }
    r4300->cp0.last_addr = *r4300_pc(r4300);
    run_cached_interpreter(r4300);

    /* Keep the program counter readable once the blocks are gone. */
    r4300->interp_PC.addr = r4300->new_dynarec_hot_state.pc->addr;
    r4300->new_dynarec_hot_state.pc = &r4300->interp_PC;
    free_blocks(ci);
}
