/* The allocation pass: one register state per instruction and one per branch for its taken
 * path, with the 32-bit, dirty and constant tracking and the delay-slot rules. */

#include "device/r4300/new_dynarec/dynarec_internal.h"

#include <string.h>

namespace
{

// Register 0 doubles as "no operand" in the rs, rt, us and dep tables, so a mask built from it
// touches bit 0. liveness_after, slot_liveness and likely_liveness set that bit again before they
// finish.
inline uint64_t bit(int r)
{
    return 1ull << r;
}

// ITYPE_SPAN is left out on purpose of the walk: allocate_instruction reports no delay slot after
// it, and the slot rules below follow this test.
inline int is_jump(int i)
{
    const int t = itype[i];
    return t == ITYPE_JUMP_REG || t == ITYPE_JUMP || t == ITYPE_BRANCH ||
           t == ITYPE_BRANCH_REGIMM || t == ITYPE_BRANCH_FPU;
}

inline int is_unconditional(int i)
{
    // 0x1000 in the upper half is opcode 4 (BEQ) with both register fields 0. It compares r0 with
    // itself and so is taken each time, whatever its offset.
    return itype[i] == ITYPE_JUMP_REG || itype[i] == ITYPE_JUMP || (source[i] >> 16) == 0x1000;
}

/* The delay slot (instruction i + 1) writes x. */
inline int ds_writes(int i, int x)
{
    return x != 0 && (x == rt1[i + 1] || x == rt2[i + 1]);
}

// Bit 0 of is32 is kept set, so r0 counts as 32-bit and a call with b = 0 asks about a alone.
inline int is32_both(const struct regstat *cur, int a, int b)
{
    return ((cur->is32 >> a) & 1) && ((cur->is32 >> b) & 1);
}

/* Allocates the non-zero operands a, b, both halves when they are not both 32-bit. */
void operands(struct regstat *cur, int i, int a, int b)
{
    if (a)
        alloc_reg(cur, i, a);
    if (b)
        alloc_reg(cur, i, b);
    if (!is32_both(cur, a, b))
    {
        if (a)
            alloc_reg64(cur, i, a);
        if (b)
            alloc_reg64(cur, i, b);
    }
}

// regs[i].wasconst was recorded from the incoming state before instruction i was allocated, so it
// has to be cleared here as well; otherwise the record would still claim constants that the state
// has dropped.
void consts_cleared(struct regstat *cur, int i)
{
    cur->isconst = 0;
    cur->wasconst = 0;
    regs[i].wasconst = 0;
}

// A map value of 64 or more is the upper half of register c & 63, so 69 is the upper half of r5.
// Once r5 is 32-bit that half is just the sign of the low word, and the host register can be given
// up. regs[i].regmap has been copied by then, so the change is seen from instruction i + 1 on.
void flush_dirty_uppers(struct regstat *cur)
{
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        const int c = cur->regmap[hr];
        if (hr != EXCLUDE_REG && c >= 64 && ((cur->dirty >> hr) & 1) &&
            ((cur->is32 >> (c & 63)) & 1))
        {
            cur->regmap[hr] = -1;
        }
    }
}

/* Liveness after instruction i (non-branch) for the current state. */
void liveness_after(struct regstat *cur, int i)
{
    if (i + 1 < slen)
    {
        // A set bit means the value is not needed. The set on entry to i + 1 is the one after i;
        // the registers i reads are taken out, so that they stay allocated while i is assembled.
        cur->u = unneeded_reg[i + 1] & ~(bit(rs1[i]) | bit(rs2[i]));
        cur->uu = unneeded_reg_upper[i + 1] & ~(bit(us1[i]) | bit(us2[i]));
        // dep1 and dep2 matter in their upper halves only if the upper half of the result does.
        // With a result whose upper half nobody reads, the sources can stay 32-bit.
        if (!((cur->uu >> rt1[i]) & 1))
        {
            cur->uu &= ~(bit(dep1[i]) | bit(dep2[i]));
        }
        cur->u |= 1;
        cur->uu |= 1;
    }
    else
    {
        // Nothing is known past the end of the block, so everything but r0 counts as needed.
        cur->u = cur->uu = 1;
    }
}

/* Liveness of a delay slot i whose branch is i - 1. */
void slot_liveness(uint64_t *u, uint64_t *uu, int i)
{
    uint64_t a = (i > 0) ? branch_unneeded_reg[i - 1] : 0;
    uint64_t au = (i > 0) ? branch_unneeded_reg_upper[i - 1] : 0;
    if (i == 0)
    {
        a = au = 0; /* a delay-slot entry: the branch sets count as empty */
    }
    if (i + 1 < slen)
    {
        // A register is unneeded only if both the branch's set and the set of the instruction
        // after the slot say so.
        a &= unneeded_reg[i + 1];
        au &= unneeded_reg_upper[i + 1];
    }
    a &= ~(bit(rs1[i]) | bit(rs2[i]));
    au &= ~(bit(us1[i]) | bit(us2[i]));
    if (!((au >> rt1[i]) & 1))
    {
        au &= ~(bit(dep1[i]) | bit(dep2[i]));
    }
    *u = a | 1;
    *uu = au | 1;
}

// Takes just the branch's own reads out of the set, where allocate_liveness also takes out those
// of the delay slot. It serves the state in which the slot has already been allocated.
void branch_liveness(struct regstat *st, int b)
{
    st->u = branch_unneeded_reg[b] & ~(bit(rs1[b]) | bit(rs2[b]));
    st->uu = branch_unneeded_reg_upper[b] & ~(bit(us1[b]) | bit(us2[b]));
}

// The taken path of a likely branch, on which the slot still has to run: its sources count as
// needed, and so do its results rt1 and rt2, so that delayslot_alloc finds none of them marked as
// free.
void likely_liveness(struct regstat *st, int i)
{
    const int b = i - 1;
    st->u = branch_unneeded_reg[b] & ~(bit(rs1[i]) | bit(rs2[i]) | bit(rt1[i]) | bit(rt2[i]));
    st->u |= 1;
    st->uu =
        branch_unneeded_reg_upper[b] & ~(bit(us1[i]) | bit(us2[i]) | bit(rt1[i]) | bit(rt2[i]));
    if (!((st->uu >> rt1[i]) & 1))
    {
        st->uu &= ~(bit(dep1[i]) | bit(dep2[i]));
    }
    st->uu |= 1;
}

// Gives the taken path the same state as the fall-through path, without constants. The slot
// inherits the branch's constmap because allocate_record does not write one for a slot. The maps
// hold one byte per host register, which makes HOST_REGS their size in bytes.
void copy_out(const struct regstat *cur, int i)
{
    branch_regs[i - 1] = *cur;
    branch_regs[i - 1].isconst = 0;
    branch_regs[i - 1].wasconst = 0;
    memcpy(branch_regs[i - 1].regmap_entry, branch_regs[i - 1].regmap, HOST_REGS);
    memcpy(constmap[i], constmap[i - 1], sizeof(constmap[i]));
}

// The register is allocated before it is marked dirty, because dirty_reg is told the guest number
// and not the host register. With is32 set no upper half has to be held: it is the sign of the
// address.
void link_in(struct regstat *st, int i, int r)
{
    alloc_reg(st, i, r);
    dirty_reg(st, r);
    st->is32 |= bit(r);
}

/* The link of BLTZAL, BGEZAL and their likely forms: a sign-extended return address. Tested
   against itself ($ra as the operand, which the manual rules out) its upper half stays allocated
   for the test. */
static void regimm_link(struct regstat *st, int i)
{
    if (rs1[i] == 31)
    {
        // is32 is left as it was here, since the old value under test may be a full 64-bit one.
        alloc_reg(st, i, 31);
        dirty_reg(st, 31);
        return;
    }
    link_in(st, i, 31);
}

/* The allocation of a branch (instruction i, ds clear). */
void branch_alloc(struct regstat *cur, int i)
{
    const int op = opcode[i];
    switch (itype[i])
    {
        case ITYPE_JUMP:
            clear_const(cur, rt1[i]);
            alloc_cc(cur, i);
            dirty_reg(cur, PREG_CYCLES);
            if (rt1[i] == 31)
            {
                link_in(cur, i, 31); /* the return address: a sign-extended word */
            }
            // ooo marks a branch whose slot was allocated into the branch's own state, so that the
            // slot can go ahead of the test. branch_state reads it to tell whether the slot still
            // needs an allocation of its own.
            ooo[i] = 1;
            delayslot_alloc(cur, i + 1);
            break;
        case ITYPE_JUMP_REG:
            clear_const(cur, rs1[i]);
            clear_const(cur, rt1[i]);
            alloc_cc(cur, i);
            dirty_reg(cur, PREG_CYCLES);
            // The target register can be read after the slot has run only if the slot leaves it
            // alone. In the other case PREG_JUMPADDR gets a host register, in which the old target
            // outlives the slot's write.
            if (!ds_writes(i, rs1[i]))
            {
                alloc_reg(cur, i, rs1[i]);
                if (rt1[i])
                {
                    link_in(cur, i, rt1[i]);
                }
                if (rs1[i] == 31)
                {
                    alloc_reg(cur, i, PREG_RETHASH);
                }
                delayslot_alloc(cur, i + 1);
            }
            else
            {
                consts_cleared(cur, i);
                delayslot_alloc(cur, i + 1);
                cur->isconst = 0;
                alloc_reg(cur, i, PREG_JUMPADDR);
            }
            ooo[i] = 1;
            break;
        case ITYPE_BRANCH:
            // The mask 0x3E drops the lowest bit, so 0x14 covers BEQL and BNEL, and 0x16 covers
            // BLEZL and BGTZL. ooo stays clear for them: the slot must not run when the branch is
            // not taken, so it cannot go ahead of the test.
            if ((op & 0x3E) == 0x14 || (op & 0x3E) == 0x16)
            {
                /* likely forms */
                consts_cleared(cur, i);
                alloc_cc(cur, i);
                dirty_reg(cur, PREG_CYCLES);
                if ((op & 0x3E) == 0x14)
                {
                    if (rs1[i])
                        alloc_reg(cur, i, rs1[i]);
                    if (rs2[i])
                        alloc_reg(cur, i, rs2[i]);
                    if (!is32_both(cur, rs1[i], rs2[i]))
                    {
                        if (rs1[i])
                            alloc_reg64(cur, i, rs1[i]);
                        if (rs2[i])
                            alloc_reg64(cur, i, rs2[i]);
                    }
                }
                else
                {
                    operands(cur, i, rs1[i], 0);
                }
                break;
            }
            {
                // BEQ and BNE (4 and 5) compare two registers. BLEZ and BGTZ (6 and 7) test one
                // against zero, and b = 0 keeps the second out of the allocation.
                const int two = (op & 0x3E) == 0x04;
                const int b = two ? rs2[i] : 0;
                clear_const(cur, rs1[i]);
                clear_const(cur, b);
                alloc_cc(cur, i);
                dirty_reg(cur, PREG_CYCLES);
                operands(cur, i, rs1[i], b);
                // A slot that overwrites an operand would change the outcome of the test if it ran
                // first. For BEQ r4, r5 with a slot writing r4, ooo stays clear and branch_state
                // allocates the slot after the branch. A branch for which poll_loop_head gives an
                // index is kept in order too.
                if (ds_writes(i, rs1[i]) || ds_writes(i, b) || poll_loop_head(i) >= 0)
                {
                    consts_cleared(cur, i);
                    operands(cur, i, rs1[i], b);
                }
                else
                {
                    ooo[i] = 1;
                    delayslot_alloc(cur, i + 1);
                }
            }
            break;
        case ITYPE_BRANCH_REGIMM:
            // Bit 1 of the REGIMM code marks the likely forms: 2 and 3 are BLTZL and BGEZL, 0x12
            // and 0x13 are the same with a link.
            if (opcode2[i] & 2)
            {
                consts_cleared(cur, i);
                alloc_cc(cur, i);
                dirty_reg(cur, PREG_CYCLES);
                operands(cur, i, rs1[i], 0);
                if (opcode2[i] == 0x12 || opcode2[i] == 0x13)
                {
                    regimm_link(cur, i);
                }
                break;
            }
            clear_const(cur, rs1[i]);
            clear_const(cur, rt1[i]);
            alloc_cc(cur, i);
            dirty_reg(cur, PREG_CYCLES);
            operands(cur, i, rs1[i], 0);
            if (rt1[i] == 31)
            {
                regimm_link(cur, i);
            }
            if (ds_writes(i, rs1[i]) || poll_loop_head(i) >= 0)
            {
                consts_cleared(cur, i);
                operands(cur, i, rs1[i], 0);
            }
            else
            {
                ooo[i] = 1;
                delayslot_alloc(cur, i + 1);
            }
            break;
        case ITYPE_BRANCH_FPU:
            consts_cleared(cur, i);
            alloc_cc(cur, i);
            dirty_reg(cur, PREG_CYCLES);
            if (!likely[i])
            {
                alloc_reg(cur, i, PREG_FCR31);
                alloc_reg(cur, i, PREG_STATUS);
                // An FPU compare in the slot writes the condition bit of FCR31 that this branch
                // tests, so the branch must read it first and the slot is not moved ahead.
                if (itype[i + 1] == ITYPE_FLOAT_CMP)
                {
                    alloc_cc(cur, i);
                    dirty_reg(cur, PREG_CYCLES);
                    alloc_reg(cur, i, PREG_STATUS);
                    alloc_reg(cur, i, PREG_FCR31);
                }
                else
                {
                    ooo[i] = 1;
                    delayslot_alloc(cur, i + 1);
                    // Status is asked for again after the slot's own allocation, so that the state
                    // leaving the branch still holds it.
                    alloc_reg(cur, i + 1, PREG_STATUS);
                }
            }
            else
            {
                alloc_reg(cur, i, PREG_STATUS);
                alloc_reg(cur, i, PREG_FCR31);
            }
            cur->isconst = 0;
            break;
        default:
            break;
    }
}

// No slot state follows a span branch, so all it needs has to be settled here. It asks for all
// host registers, then allocates the operands by raw opcode, because itype no longer tells the
// kinds of branch apart. Op 2 (J) matches no arm: it needs nothing but the cycle count.
void span_alloc(struct regstat *cur, int i)
{
    consts_cleared(cur, i);
    minimum_free_regs[i] = HOST_REGS;
    alloc_all(cur, i);
    alloc_cc(cur, i);
    dirty_reg(cur, PREG_CYCLES);
    const int op = opcode[i];
    if (op == 3)
    {
        link_in(cur, i, 31);
    }
    else if (op == 0 && (opcode2[i] == 8 || opcode2[i] == 9))
    {
        alloc_reg(cur, i, rs1[i]);
        if (rt1[i])
        {
            link_in(cur, i, rt1[i]);
        }
    }
    else if ((op & 0x2E) == 0x04)
    {
        // The mask 0x2E ignores bits 0 and 4, so 4, 5, 0x14 and 0x15 (BEQ, BNE and their likely
        // forms) all arrive here; 6, 7, 0x16 and 0x17 take the next arm in the same way.
        operands(cur, i, rs1[i], rs2[i]);
    }
    else if ((op & 0x2E) == 0x06)
    {
        operands(cur, i, rs1[i], 0);
    }
    else if (op == 0x11)
    {
        alloc_reg(cur, i, PREG_FCR31);
        alloc_reg(cur, i, PREG_STATUS);
    }
    else if (op == 1)
    {
        /* the sign-test branches compare their operand against zero */
        operands(cur, i, rs1[i], 0);
        if (rt1[i] == 31)
        {
            regimm_link(cur, i);
        }
    }
}

/* The delay-slot step for instruction i. */
void delay_slot_step(struct regstat *cur, int i)
{
    uint64_t u, uu;
    slot_liveness(&u, &uu, i);
    // The slot is allocated on a copy, which becomes regs[i]. The running state keeps the branch's
    // map, since branch_state still has to work out from it what each path leaves.
    struct regstat copy = *cur;
    copy.was32 = copy.is32;
    copy.wasdirty = copy.dirty;
    copy.u = u;
    copy.uu = uu;
    delayslot_alloc(&copy, i);
    memcpy(regs[i].regmap, copy.regmap, HOST_REGS);
    regs[i].was32 = copy.was32;
    regs[i].is32 = copy.is32;
    regs[i].wasdirty = copy.wasdirty;
    regs[i].dirty = copy.dirty;
    regs[i].isconst = 0;
    regs[i].wasconst = 0;
    regs[i].u = u;
    regs[i].uu = uu;
    cur->isconst = 0;
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        const int c = copy.regmap[hr];
        int needed = 0;
        if (c >= 0)
        {
            // Bit 6 of the map value selects the set: 66 is the upper half of r2 and is looked up
            // as bit 2 of uu, while 2 itself is bit 2 of u. r0 and the numbers from PREG_FCR31 up
            // are kept regardless of the sets.
            needed = (c & 64) ? !((uu >> (c & 63)) & 1) : !((u >> c) & 1);
            if (c == 0 || (c & 63) >= PREG_FCR31)
            {
                needed = 1;
            }
        }
        // The entry map may name a register only if this same host register held it before the
        // slot; what the slot newly allocates has to be loaded.
        if (c >= 0 && c == regmap_pre[i][hr] && needed)
        {
            regs[i].regmap_entry[hr] = (int8_t)c;
        }
        else
        {
            regs[i].regmap_entry[hr] = -1;
            if (c >= 0 && !needed)
            {
                regs[i].regmap[hr] = -1;
            }
        }
    }
    // Instruction 0 is a slot only in a block entered in a delay slot. The cycle count then
    // arrives in HOST_CCREG even if the slot's allocation has no place for it, and the entry map
    // has to say so.
    if (i == 0 && regs[0].regmap[HOST_CCREG] < 0)
    {
        regs[0].regmap_entry[HOST_CCREG] = PREG_CYCLES;
    }
}

/* Branch-state rules: instruction i is the delay slot of branch i - 1. */
void branch_state(struct regstat *cur, int i)
{
    const int b = i - 1;
    const int op = opcode[b];
    // bs becomes the state on the taken path, while cur goes on to instruction i + 1 as the state
    // of the path that falls through.
    struct regstat *bs = &branch_regs[b];
    switch (itype[b])
    {
        case ITYPE_JUMP:
            *bs = *cur;
            bs->isconst = bs->wasconst = 0;
            branch_liveness(bs, b);
            alloc_cc(bs, b);
            dirty_reg(bs, PREG_CYCLES);
            if (rt1[b] == 31)
            {
                link_in(bs, b, 31);
            }
            memcpy(bs->regmap_entry, bs->regmap, HOST_REGS);
            memcpy(constmap[i], constmap[b], sizeof(constmap[i]));
            break;
        case ITYPE_JUMP_REG:
            *bs = *cur;
            bs->isconst = bs->wasconst = 0;
            branch_liveness(bs, b);
            alloc_cc(bs, b);
            dirty_reg(bs, PREG_CYCLES);
            alloc_reg(bs, b, rs1[b]);
            if (rt1[b])
            {
                link_in(bs, b, rt1[b]);
            }
            if (rs1[b] == 31)
            {
                alloc_reg(bs, b, PREG_RETHASH);
            }
            if (ds_writes(b, rs1[b]))
            {
                alloc_reg(bs, b, PREG_JUMPADDR);
            }
            memcpy(bs->regmap_entry, bs->regmap, HOST_REGS);
            memcpy(constmap[i], constmap[b], sizeof(constmap[i]));
            break;
        case ITYPE_BRANCH:
        case ITYPE_BRANCH_REGIMM:
        {
            const int is_likely =
                (itype[b] == ITYPE_BRANCH) ? ((op & 0x3C) == 0x14) : ((opcode2[b] & 2) != 0);
            const int link = itype[b] == ITYPE_BRANCH_REGIMM && (opcode2[b] & 0x10);
            // The slot of a likely branch runs on the taken path alone. It is therefore allocated
            // into bs, and cur gets no more than the cycle count.
            if (is_likely)
            {
                *bs = *cur;
                likely_liveness(bs, i);
                alloc_cc(bs, b);
                dirty_reg(bs, PREG_CYCLES);
                delayslot_alloc(bs, i);
                bs->isconst = 0;
                alloc_reg(cur, i, PREG_CYCLES);
                dirty_reg(cur, PREG_CYCLES);
                if (link)
                {
                    link_in(bs, b, 31);
                }
                memcpy(bs->regmap_entry, bs->regmap, HOST_REGS);
            }
            else
            {
                const int second = (itype[b] == ITYPE_BRANCH && (op & 0x3E) == 0x04) ? rs2[b] : 0;
                alloc_cc(cur, b);
                dirty_reg(cur, PREG_CYCLES);
                // In order, the slot comes after the test on both paths and is allocated into cur
                // before the copy. Out of order, branch_alloc has already done that, and what must
                // still be held is the operands for the test.
                if (!ooo[b])
                {
                    slot_liveness(&cur->u, &cur->uu, i);
                    delayslot_alloc(cur, i);
                    cur->isconst = 0;
                }
                else
                {
                    branch_liveness(cur, b);
                    operands(cur, b, rs1[b], second);
                }
                copy_out(cur, i);
                if (link)
                {
                    link_in(bs, b, 31);
                    // copy_out took the entry map before the link register was added, so it is
                    // copied once more.
                    memcpy(bs->regmap_entry, bs->regmap, HOST_REGS);
                }
            }
            break;
        }
        case ITYPE_BRANCH_FPU:
            if (likely[b])
            {
                *bs = *cur;
                likely_liveness(bs, i);
                alloc_cc(bs, b);
                dirty_reg(bs, PREG_CYCLES);
                delayslot_alloc(bs, i);
                bs->isconst = 0;
                alloc_reg(cur, i, PREG_CYCLES);
                dirty_reg(cur, PREG_CYCLES);
                memcpy(bs->regmap_entry, bs->regmap, HOST_REGS);
            }
            else
            {
                alloc_cc(cur, b);
                dirty_reg(cur, PREG_CYCLES);
                if (itype[i] == ITYPE_FLOAT_CMP)
                {
                    slot_liveness(&cur->u, &cur->uu, i);
                    delayslot_alloc(cur, i);
                    cur->isconst = 0;
                }
                else
                {
                    branch_liveness(cur, b);
                    alloc_reg(cur, b, PREG_FCR31);
                }
                copy_out(cur, i);
            }
            break;
        default:
            break;
    }
}

} // namespace

/* At a branch target: no constant survives, and a register is 32-bit only where every branch
 * to here (and the code before it) has it so. After a branch on a register compared with r0, that
 * register is 32-bit. */
static void allocate_entry_state(struct regstat *cur, int i, int ds)
{
    if (bt[i])
    {
        for (int hr = 0; hr < HOST_REGS; ++hr)
        {
            if (cur->regmap[hr] == 0)
            {
                cur->regmap[hr] = -1;
            }
        }
        cur->isconst = 0;
    }
    if (i > 1 && (opcode[i - 2] & 0x2F) == 0x05 && itype[i - 2] == ITYPE_BRANCH &&
        ((rs1[i - 2] == 0) != (rs2[i - 2] == 0)))
    {
        // The mask 0x2F lets BNE (5) and BNEL (0x15) through. BNE r4, r0 falls through when r4 is
        // zero, and zero is a 32-bit value, so bit 4 is set and the host register holding map
        // value 68, its upper half, is freed.
        const int r = rs1[i - 2] ? rs1[i - 2] : rs2[i - 2];
        cur->is32 |= bit(r);
        const int hr = get_reg(cur->regmap, r | 64);
        if (hr >= 0)
        {
            cur->regmap[hr] = -1;
        }
    }
    if (bt[i])
    {
        uint64_t t = cur->is32;
        const uint32_t here = start + 4u * (uint32_t)i;
        for (int j = i - 1; j >= 0; --j)
        {
            // Branches before i have been allocated, so their real state on the taken path can be
            // used. Those from i on have not, and the loop below falls back on the provisional
            // p32. One branch that arrives with a 64-bit value is enough to clear the register's
            // bit.
            if (ba[j] == here)
            {
                t &= branch_regs[j].is32;
            }
        }
        for (int j = i; j < slen; ++j)
        {
            if (ba[j] == here)
            {
                t &= p32[j];
            }
        }
        // assembly_walk passes over a slot without calling write_back_changes, so there is no
        // place to store the upper half of a dirty register that stops being 32-bit here. Such
        // registers keep their bit.
        if (t != cur->is32 && ds)
        {
            for (int r = 1; r < 64; ++r)
            {
                if (((cur->is32 >> r) & 1) && !((t >> r) & 1))
                {
                    for (int hr = 0; hr < HOST_REGS; ++hr)
                    {
                        if (hr != EXCLUDE_REG && cur->regmap[hr] == r && ((cur->dirty >> hr) & 1))
                        {
                            t |= bit(r);
                        }
                    }
                }
            }
        }
        cur->is32 = t | 1;
    }
}

/* The registers live after instruction i; a jump's take its delay slot's reads too. */
static void allocate_liveness(struct regstat *cur, int i)
{
    if (is_jump(i))
    {
        if (i + 1 >= slen)
        {
            compile_fatal("oops, branch at end of block with no delay slot");
        }
        cur->u = branch_unneeded_reg[i] &
                 ~(bit(rs1[i]) | bit(rs2[i]) | bit(rs1[i + 1]) | bit(rs2[i + 1]));
        cur->u |= 1;
        cur->uu = branch_unneeded_reg_upper[i] & ~(bit(us1[i + 1]) | bit(us2[i + 1]));
        if (!((cur->uu >> rt1[i + 1]) & 1))
        {
            cur->uu &= ~(bit(dep1[i + 1]) | bit(dep2[i + 1]));
        }
        // The branch's own reads are taken out after the test on the slot's result. If the branch
        // tests r5 and the slot writes r5, doing it earlier would make the slot's result look
        // needed in its upper half and drag in dep1 and dep2 of the slot.
        cur->uu &= ~(bit(us1[i]) | bit(us2[i]));
        cur->uu |= 1;
    }
    else
    {
        liveness_after(cur, i);
    }
}

/* Allocates the host registers for instruction i (not a delay slot); returns 1 where the next
 * instruction is its delay slot. */
static int allocate_instruction(struct regstat *cur, int i)
{
    int ds = 0;
    switch (itype[i])
    {
        case ITYPE_SYSCALL:
            alloc_cc(cur, i);
            dirty_reg(cur, PREG_CYCLES);
            alloc_all(cur, i);
            // A system call asks for all host registers and keeps no constants, so nothing of the
            // block's register state is carried over it.
            minimum_free_regs[i] = HOST_REGS;
            cur->isconst = 0;
            break;
        case ITYPE_SPAN:
            span_alloc(cur, i);
            break;
        case ITYPE_JUMP_REG:
        case ITYPE_JUMP:
        case ITYPE_BRANCH:
        case ITYPE_BRANCH_REGIMM:
        case ITYPE_BRANCH_FPU:
            branch_alloc(cur, i);
            ds = 1;
            break;
        default:
            class_alloc(cur, i);
            break;
    }
    return ds;
}

/* What instruction i leaves: the dirty registers it kept, the upper halves still needed, and the
 * map it is entered with (a register held before but no longer needed is dropped). */
static void allocate_exit_state(struct regstat *cur, int i)
{
    /* Dirty carry-over */
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        // A value that was dirty and stays in the same host register has not been stored in
        // between. Losing the bit would lose the value, as later write-backs go by it.
        if (hr != EXCLUDE_REG && cur->regmap[hr] >= 0 && cur->regmap[hr] == regmap_pre[i][hr] &&
            ((regs[i].wasdirty >> hr) & 1))
        {
            cur->dirty |= 1ull << hr;
        }
    }
    /* Upper-half liveness after the allocation */
    cur->uu |= cur->is32 & (bit(rt1[i]) | bit(rt2[i]));
    if (is_jump(i))
    {
        // A 32-bit result needs no upper half of its own, so its bit is set before the reads clear
        // theirs; a register both written and read by the same instruction ends up needed.
        cur->uu |= cur->is32 & (bit(rt1[i + 1]) | bit(rt2[i + 1]));
        cur->uu &= ~(bit(us1[i + 1]) | bit(us2[i + 1]));
        if (!((cur->uu >> rt1[i + 1]) & 1))
        {
            cur->uu &= ~(bit(dep1[i + 1]) | bit(dep2[i + 1]));
        }
        cur->uu &= ~(bit(us1[i]) | bit(us2[i]));
    }
    else
    {
        cur->uu &= ~(bit(us1[i]) | bit(us2[i]));
        if (!((cur->uu >> rt1[i]) & 1))
        {
            cur->uu &= ~(bit(dep1[i]) | bit(dep2[i]));
        }
    }
    cur->uu |= 1;
    /* Entry map */
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        const int r = cur->regmap[hr];
        const int p = regmap_pre[i][hr];
        if (r < 0)
        {
            // The cycle count stays in the entry map although its host register is being given
            // away. write_back_cycles looks for just this difference between regmap_entry and
            // regmap and stores the count.
            regs[i].regmap_entry[hr] = (p == PREG_CYCLES) ? PREG_CYCLES : -1;
        }
        else if (r == p)
        {
            if (r == 0)
            {
                regs[i].regmap_entry[hr] = 0;
            }
            else
            {
                // Numbers below 64 are looked up in u and upper halves in uu. From PREG_FCR31 up a
                // register is kept in any case.
                const int unneeded =
                    (r < 64) ? (int)((cur->u >> r) & 1) : (int)((cur->uu >> (r - 64)) & 1);
                if (unneeded && (r & 63) < PREG_FCR31)
                {
                    regs[i].regmap_entry[hr] = -1;
                    cur->regmap[hr] = -1;
                }
                else
                {
                    regs[i].regmap_entry[hr] = (int8_t)r;
                }
            }
        }
        else
        {
            const int held = get_reg(regmap_pre[i], r);
            if ((r & 63) > 39 || held < 0)
            {
                regs[i].regmap_entry[hr] = -1;
            }
            else
            {
                regs[i].regmap_entry[hr] = (int8_t)r;
                // The register was held in another host register, and its dirtiness moves with it.
                // If r8 sat dirty in host register 1 and is now given 3, entry 3 names r8 and r8
                // is marked dirty again.
                if (((regs[i].wasdirty >> held) & 1) && (r & 63) != 0)
                {
                    dirty_reg(cur, r);
                }
            }
        }
    }
    memcpy(regs[i].regmap, cur->regmap, HOST_REGS);
    regs[i].u = cur->u;
    regs[i].uu = cur->uu;
}

/* After a jump's delay slot: the state the branch leaves, and after an unconditional jump, a
 * fresh one. */
static void allocate_after_jump(struct regstat *cur, int i)
{
    /* Delay-slot bookkeeping */
    if (i > 0 && is_jump(i - 1) && !is_ds[i - 1])
    {
        // A jump that is itself in a delay slot is passed over by the test above: it was allocated
        // as a slot and has no taken state to build.
        cur->was32 = cur->is32;
        cur->wasdirty = cur->dirty;
        branch_state(cur, i);
    }
    /* State reset after an unconditional jump */
    if (i > 0 && is_unconditional(i - 1) && !is_ds[i - 1])
    {
        if (rt1[i - 1] == 31)
        {
            // Control comes back here from a call, which may have left 64-bit values in the
            // registers, so r0 alone counts as 32-bit.
            cur->is32 = 1;
            cur->dirty = 0;
            clear_all_regs(cur->regmap);
            alloc_reg(cur, i, PREG_CYCLES);
            dirty_reg(cur, PREG_CYCLES);
        }
        else if (i + 1 < slen)
        {
            // Code after a plain jump is reached by branches to it. All of bits 0 to 33 start as
            // 32-bit, and allocate_entry_state narrows them to what those branches really bring.
            cur->is32 = 0x3FFFFFFFFull;
            cur->dirty = 0;
            clear_all_regs(cur->regmap);
            alloc_reg(cur, i, PREG_CYCLES);
            dirty_reg(cur, PREG_CYCLES);
        }
    }
}

/* The cycle count of instruction i from the block's last branch, and the state it records. */
static void allocate_record(struct regstat *cur, int i, int *cc)
{
    /* Cycles */
    ccadj[i] = *cc;
    // The count starts again after a delay slot. With a branch at 4 and its slot at 5,
    // instructions 0 to 5 get ccadj 0 to 5 and instruction 6 gets 0.
    if ((i > 0 && is_jump(i - 1) && !is_ds[i - 1]) || itype[i] == ITYPE_SYSCALL)
    {
        *cc = 0;
    }
    else
    {
        ++*cc;
    }
    flush_dirty_uppers(cur);
    // delay_slot_step has already recorded the state of a slot, and cur does not describe it.
    if (!is_ds[i])
    {
        regs[i].is32 = cur->is32;
        regs[i].dirty = cur->dirty;
        regs[i].isconst = cur->isconst;
        memcpy(constmap[i], cur->constmap, sizeof(constmap[i]));
    }
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        // A host register that now holds something else did not hold this constant on entry, so
        // its bit is taken back.
        if (regs[i].regmap[hr] >= 0 && regs[i].regmap[hr] != regmap_pre[i][hr])
        {
            regs[i].wasconst &= ~(1u << hr);
        }
    }
    // The branch target is needed by the slot at instruction 0 alone, so it is not carried into
    // instruction 1.
    if (cur->regmap[HOST_BTREG] == PREG_BTARGET)
    {
        cur->regmap[HOST_BTREG] = -1;
    }
}

// Walks the block once, forwards, with one running state that each instruction changes and then
// records in regs[i]. The order matters: branch_state for a slot reads what the branch before it
// left, and a branch target reads branch_regs of the branches above it.
void allocate_block(int ds_entry)
{
    struct regstat current;
    memset(&current, 0, sizeof(current));
    clear_all_regs(current.regmap);
    current.is32 = 1;
    current.dirty = 0;
    current.u = unneeded_reg[0];
    current.uu = unneeded_reg_upper[0];
    if (!((current.u >> PREG_CYCLES) & 1))
    {
        current.regmap[HOST_CCREG] = PREG_CYCLES;
        current.dirty |= 1ull << HOST_CCREG;
    }
    current.wasconst = current.isconst = 0;
    provisional_32bit();
    int ds = 0;
    int cc = 0;
    if (ds_entry)
    {
        // The entry prologue goes on to instruction 1 as if by a branch, so it must be a target.
        // Nothing but r0 may count as unneeded at the slot, and cc starts at -1 so that ccadj of
        // instruction 1 is 0.
        bt[1] = 1;
        unneeded_reg[0] = unneeded_reg_upper[0] = 1;
        current.regmap[HOST_BTREG] = PREG_BTARGET;
        cc = -1;
        ds = 1;
    }

    for (int i = 0; i < slen; ++i)
    {
        allocate_entry_state(&current, i, ds);
        // These records are taken after the entry rules and before the allocation; together they
        // are the state in which instruction i is entered. The write-back code compares them with
        // what the instruction before it left.
        regs[i].was32 = current.is32;
        regs[i].wasdirty = current.dirty;
        memcpy(regmap_pre[i], current.regmap, HOST_REGS);
        regs[i].wasconst = current.isconst;

        allocate_liveness(&current, i);
        is_ds[i] = (int8_t)ds;

        if (ds)
        {
            ds = 0;
            delay_slot_step(&current, i);
        }
        else
        {
            ds = allocate_instruction(&current, i);
            allocate_exit_state(&current, i);
        }
        allocate_after_jump(&current, i);
        allocate_record(&current, i, &cc);
    }
}
