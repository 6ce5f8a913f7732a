#include "device/r4300/poll_loop.h"

#include "device/r4300/r4300_core.h"
#include "device/rcp/ai/ai_controller.h"
#include "device/rcp/vi/vi_controller.h"

int r4300_poll_skip_enabled = 1;

namespace
{

/* The registers an instruction reads and writes (bit n: GPR n; r0 never counts). */
struct reg_use
{
    uint32_t reads;
    uint32_t writes;
};

inline uint32_t bit(uint32_t r)
{
    return r != 0 ? 1u << r : 0;
}

/* What a loop instruction other than its branch uses; false for one a polling loop may not hold. */
bool body_use(uint32_t w, reg_use *u)
{
    const uint32_t op = w >> 26;
    const uint32_t rs = (w >> 21) & 31;
    const uint32_t rt = (w >> 16) & 31;
    const uint32_t rd = (w >> 11) & 31;
    switch (op)
    {
        case 0: /* SPECIAL */
            switch (w & 63)
            {
                case 0:
                case 2:
                case 3: /* SLL SRL SRA */
                case 56:
                case 58:
                case 59:
                case 60:
                case 62:
                case 63: /* DSLL DSRL DSRA DSLL32 DSRL32 DSRA32 */
                    u->reads = bit(rt);
                    u->writes = bit(rd);
                    return true;
                case 4:
                case 6:
                case 7: /* SLLV SRLV SRAV */
                case 20:
                case 22:
                case 23: /* DSLLV DSRLV DSRAV */
                case 32:
                case 33:
                case 34:
                case 35: /* ADD ADDU SUB SUBU */
                case 36:
                case 37:
                case 38:
                case 39: /* AND OR XOR NOR */
                case 42:
                case 43: /* SLT SLTU */
                case 44:
                case 45:
                case 46:
                case 47: /* DADD DADDU DSUB DSUBU */
                    u->reads = bit(rs) | bit(rt);
                    u->writes = bit(rd);
                    return true;
                case 15: /* SYNC */
                    u->reads = u->writes = 0;
                    return true;
                default:
                    return false;
            }
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14: /* ADDI ADDIU SLTI SLTIU ANDI ORI XORI */
        case 24:
        case 25: /* DADDI DADDIU */
        case 32:
        case 33:
        case 35:
        case 36:
        case 37:
        case 39:
        case 55: /* LB LH LW LBU LHU LWU LD */
            u->reads = bit(rs);
            u->writes = bit(rt);
            return true;
        case 15: /* LUI */
            u->reads = 0;
            u->writes = bit(rt);
            return true;
        default:
            return false;
    }
}

/* The registers a conditional branch compares; false for any other word. */
bool branch_use(uint32_t w, uint32_t *reads)
{
    const uint32_t op = w >> 26;
    const uint32_t rs = (w >> 21) & 31;
    const uint32_t rt = (w >> 16) & 31;
    switch (op)
    {
        case 1: /* REGIMM: BLTZ BGEZ BLTZL BGEZL (the linking forms write r31) */
            if (rt > 3)
            {
                return false;
            }
            *reads = bit(rs);
            return true;
        case 4:
        case 5:
        case 20:
        case 21: /* BEQ BNE BEQL BNEL */
            *reads = bit(rs) | bit(rt);
            return true;
        case 6:
        case 7:
        case 22:
        case 23: /* BLEZ BGTZ BLEZL BGTZL */
            if (rt != 0)
            {
                return false;
            }
            *reads = bit(rs);
            return true;
        default:
            return false;
    }
}

} // namespace

int poll_loop_recognize(const uint32_t *words, size_t n)
{
    if (n < 2 || n > POLL_LOOP_MAX_WORDS)
    {
        return 0;
    }
    const uint32_t branch = words[n - 2];
    uint32_t branch_reads = 0;
    if (!branch_use(branch, &branch_reads) || (int16_t)(branch & 0xFFFF) != -(int)(n - 1))
    {
        return 0;
    }
    /* The turn in the order it runs: the body, the branch's compare, then its delay slot. */
    reg_use uses[POLL_LOOP_MAX_WORDS];
    uint32_t written = 0;
    for (size_t i = 0; i < n; ++i)
    {
        if (i == n - 2)
        {
            uses[i] = reg_use{branch_reads, 0};
        }
        else if (!body_use(words[i], &uses[i]))
        {
            return 0;
        }
        written |= uses[i].writes;
    }
    uint32_t so_far = 0;
    for (size_t i = 0; i < n; ++i)
    {
        /* A register the loop writes must be written in the turn before the turn reads it. */
        if ((uses[i].reads & written & ~so_far) != 0)
        {
            return 0;
        }
        so_far |= uses[i].writes;
    }
    return 1;
}

uint32_t poll_read_class(uint32_t phys)
{
    const uint32_t reg = phys & 0xFFFFu;
    switch (phys >> 16)
    {
        case 0x0400: /* SP data and instruction memory */
            return 0;
        case 0x0404: /* SP registers up to SP_DMA_BUSY; reading SP_SEMAPHORE sets it */
            return reg < 0x1C ? 0 : POLL_READ_OTHER;
        case 0x0410: /* DPC_START, DPC_END, DPC_CURRENT, DPC_STATUS */
            return reg < 0x10 ? 0 : POLL_READ_OTHER;
        case 0x0430: /* MI */
        case 0x0460: /* PI */
        case 0x0480: /* SI */
            return 0;
        case 0x0440: /* VI */
            return reg == 0x10 ? POLL_READ_VI_CURRENT : 0;
        case 0x0450: /* AI */
            return reg == 0x04 ? POLL_READ_AI_LEN : 0;
        default:
            return phys < 0x03F00000u ? 0 : POLL_READ_OTHER;
    }
}

void poll_reset(struct poll_state *ps)
{
    ps->head = 0xFFFFFFFFu;
    ps->count = 0;
    ps->reads = POLL_EVENT;
    ps->skipped = 0;
    ps->skips = 0;
}

void poll_turn(struct r4300_core *r4300, uint32_t head, uint32_t period)
{
    struct poll_state *ps = &r4300->poll;
    struct new_dynarec_hot_state *hot = &r4300->new_dynarec_hot_state;
    uint32_t *const count = &hot->cp0_regs[CP0_COUNT_REG];

    const uint32_t reads = ps->reads;
    const bool whole_turn = ps->head == head && *count - ps->count == period;
    ps->reads = 0;
    ps->head = head;
    ps->count = *count;
    if (!whole_turn || (reads & (POLL_READ_OTHER | POLL_EVENT)) != 0 || hot->cycle_count >= 0 ||
        period == 0 || !r4300_poll_skip_enabled)
    {
        return;
    }
    /* The turns skipped end before the next event is due (it is taken at the first turn's end at
       or past it), and read no later than the last Count at which the reads of the turn that just
       ended, from `first` on, still give what they gave. */
    uint32_t room = (uint32_t)(-(int64_t)hot->cycle_count) - 1;
    const uint32_t first = *count - period + 1;
    if ((reads & POLL_READ_VI_CURRENT) != 0)
    {
        if (ps->vi == nullptr)
        {
            return;
        }
        const uint32_t steady = vi_current_steady_for(ps->vi, first);
        room = steady > period ? (steady - period < room ? steady - period : room) : 0;
    }
    if ((reads & POLL_READ_AI_LEN) != 0)
    {
        if (ps->ai == nullptr)
        {
            return;
        }
        const uint32_t steady = ai_len_steady_for(ps->ai, first);
        room = steady > period ? (steady - period < room ? steady - period : room) : 0;
    }
    const uint32_t turns = room / period;
    if (turns == 0)
    {
        return;
    }
    const uint32_t skip = turns * period;
    *count += skip;
    hot->cycle_count += (int)skip;
    ps->count = *count;
    ps->skipped += skip;
    ps->skips += 1;
}
