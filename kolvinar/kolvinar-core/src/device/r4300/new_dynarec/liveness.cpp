/* Analyses over a decoded block: liveness (whole registers and upper halves), the provisional
 * 32-bit estimates, and the backward pass that drops useless write-backs. */

#include "device/r4300/new_dynarec/dynarec_internal.h"

namespace
{

inline uint64_t bit(int r)
{
    return 1ull << r;
}

inline int is_jump(int i)
{
    const int t = itype[i];
    return t == ITYPE_JUMP_REG || t == ITYPE_JUMP || t == ITYPE_BRANCH ||
           t == ITYPE_BRANCH_REGIMM || t == ITYPE_BRANCH_FPU;
}

// An upper halfword of 0x1000 encodes beq r0, r0, which is always taken. is_conditional_branch
// goes by type alone and still reports such a branch, so callers that care test is_unconditional
// first.
inline int is_unconditional(int i)
{
    return itype[i] == ITYPE_JUMP_REG || itype[i] == ITYPE_JUMP || (source[i] >> 16) == 0x1000;
}

inline int is_conditional_branch(int i)
{
    return itype[i] == ITYPE_BRANCH || itype[i] == ITYPE_BRANCH_REGIMM ||
           itype[i] == ITYPE_BRANCH_FPU;
}

inline int is_eret(int i)
{
    return itype[i] == ITYPE_COP0 && (source[i] & 0x3F) == 0x18 && opcode2[i] == 0x10;
}

inline int internal_target(int i)
{
    return ba[i] >= start && ba[i] < start + 4u * (uint32_t)slen;
}

/* Applies instruction j to (u, uu); tdep_uu is the upper-half set tdep is taken from. */
void apply(int j, uint64_t &u, uint64_t &uu, uint64_t tdep_uu)
{
    // A set bit means the value is not needed. The step runs backwards, so writes are applied
    // before reads: for r3 = r3 + r4 with u = 1, bit 3 is set and then cleared together with bit
    // 4, leaving r3 needed. The dep1 and dep2 sources need their upper halves just when the
    // result's upper half is needed.
    const int tdep = !((tdep_uu >> rt1[j]) & 1);
    /* A load may fault before it writes its register, which then keeps the value it had: that
       value stays needed up to the load. */
    const uint64_t written = (itype[j] == ITYPE_LOAD ? 0 : bit(rt1[j])) | bit(rt2[j]);
    u |= written;
    uu |= written;
    u &= ~(bit(rs1[j]) | bit(rs2[j]));
    uu &= ~(bit(us1[j]) | bit(us2[j]));
    if (tdep)
    {
        uu &= ~(bit(dep1[j]) | bit(dep2[j]));
    }
    // A read of register 0 may just have cleared its bit; the register is constant, so it goes
    // back to unneeded.
    u |= 1;
    uu |= 1;
}

} // namespace

// Walks backward from iend to istart and records, per instruction, the registers whose values
// nothing from there on needs. Past iend, everything but register 0 is assumed needed. r is the
// recursion depth: a backward jump has its loop body walked first at r + 1, and at r = 2 the
// target is taken to need everything, which bounds the work on nested loops.
void unneeded_registers(int istart, int iend, int r)
{
    if (iend < istart)
    {
        return;
    }
    uint64_t u = 1, uu = 1;
    for (int i = iend; i >= istart; --i)
    {
        if (is_jump(i))
        {
            // A call returns to the instruction after its delay slot, so that one becomes a branch
            // target although no branch names it.
            if (rt1[i] == 31 && i < slen - 2)
            {
                bt[i + 2] = 1;
            }
            if (!internal_target(i))
            {
                // Code outside the block is not analysed and is assumed to need everything. The
                // delay slot runs before the target, so it is applied on top.
                u = uu = 1;
                branch_unneeded_reg[i] = u;
                branch_unneeded_reg_upper[i] = uu;
                apply(i + 1, u, uu, uu);
                // A likely branch that is not taken skips its delay slot, so the needs at i + 2
                // are combined in: a register stays unneeded when both paths agree.
                if (likely[i])
                {
                    if (i < slen - 1)
                    {
                        u &= unneeded_reg[i + 2];
                        uu &= unneeded_reg_upper[i + 2];
                    }
                    else
                    {
                        u = uu = 1;
                    }
                }
            }
            else
            {
                const int t = (int)((ba[i] - start) >> 2);
                bt[t] = 1;
                // The walk has not reached the target of a backward jump yet. An estimate for i is
                // stored first, because branches in the loop body may lead to i; then the body is
                // walked to fill in the target's sets, which the code below reads.
                if (ba[i] <= start + 4u * (uint32_t)i)
                {
                    uint64_t tu, tuu;
                    if (is_unconditional(i))
                    {
                        tu = tuu = 1;
                    }
                    else
                    {
                        tu = unneeded_reg[i + 2];
                        tuu = unneeded_reg_upper[i + 2];
                    }
                    apply(i + 1, tu, tuu, tuu);
                    if (likely[i])
                    {
                        if (i < slen - 1)
                        {
                            tu &= unneeded_reg[i + 2];
                            tuu &= unneeded_reg_upper[i + 2];
                        }
                        else
                        {
                            tu = tuu = 1;
                        }
                    }
                    apply(i, tu, tuu, tuu);
                    unneeded_reg[i] = tu;
                    unneeded_reg_upper[i] = tuu;
                    if (r < 2)
                    {
                        unneeded_registers(t, i - 1, r + 1);
                    }
                    else
                    {
                        unneeded_reg[t] = unneeded_reg_upper[t] = 1;
                    }
                }
                if (is_unconditional(i))
                {
                    u = unneeded_reg[t];
                    uu = unneeded_reg_upper[t];
                    branch_unneeded_reg[i] = u;
                    branch_unneeded_reg_upper[i] = uu;
                    apply(i + 1, u, uu, unneeded_reg_upper[t]);
                }
                else
                {
                    // b starts as the target's set and has the delay slot applied here, while u
                    // already contains the delay slot from the previous step of the walk. If b has
                    // r4 unneeded and u has r4 and r5, the AND keeps r4 alone, besides register 0.
                    uint64_t b = unneeded_reg[t];
                    uint64_t bu = unneeded_reg_upper[t];
                    branch_unneeded_reg[i] = b;
                    branch_unneeded_reg_upper[i] = bu;
                    apply(i + 1, b, bu, uu);
                    if (likely[i])
                    {
                        u = b;
                        uu = bu;
                        if (i < slen - 1)
                        {
                            u &= unneeded_reg[i + 2];
                            uu &= unneeded_reg_upper[i + 2];
                        }
                    }
                    else
                    {
                        u &= b;
                        uu &= bu;
                    }
                    if (i < slen - 1)
                    {
                        branch_unneeded_reg[i] &= unneeded_reg[i + 2];
                        branch_unneeded_reg_upper[i] &= unneeded_reg_upper[i + 2];
                    }
                    else
                    {
                        branch_unneeded_reg[i] = 1;
                        branch_unneeded_reg_upper[i] = 1;
                    }
                }
            }
        }
        else if (itype[i] == ITYPE_SYSCALL || is_eret(i))
        {
            u = uu = 1;
        }
        apply(i, u, uu, uu);
        unneeded_reg[i] = u;
        unneeded_reg_upper[i] = uu;
    }
}

// Looks ahead up to nine instructions for a read of r that comes before its value dies. The window
// stops at the end of the block, after the delay slot of an unconditional jump, and at a syscall
// or break (function 0x0D).
int needed_again(int r, int i)
{
    // Instruction i is then the delay slot of a jump that leaves the block, so the instructions
    // listed after it do not run next.
    if (i > 0 && is_unconditional(i - 1) &&
        (ba[i - 1] < start || ba[i - 1] > start + 4u * (uint32_t)slen - 4))
    {
        return 0;
    }
    int end = 9;
    for (int k = 0; k < 9; ++k)
    {
        if (k == slen - i - 1)
        {
            end = k;
            break;
        }
        if (is_unconditional(i + k))
        {
            end = k + 1;
            break;
        }
        if (itype[i + k] == ITYPE_SYSCALL || (opcode[i + k] == 0 && opcode2[i + k] == 0x0D))
        {
            end = k;
            break;
        }
    }
    if (i + end > slen - 1)
    {
        end = slen - 1 - i;
    }
    int remembered = 0;
    // Scanning from far to near lets the nearest event decide: with a read at i + 5 and the value
    // already unneeded at i + 3, the read sets the flag and the later step clears it, giving 0.
    for (int k = end; k >= 1; --k)
    {
        if (rs1[i + k] == r || rs2[i + k] == r)
        {
            remembered = 1;
        }
        if ((unneeded_reg[i + k] >> r) & 1)
        {
            remembered = 0;
        }
    }
    return remembered;
}

// Forward pass over the registers known to hold a sign-extended 32-bit value, one bit per
// register, starting with register 0 alone. p32[i] is the state after instruction i; for a jump it
// includes the delay slot, so it is what the jump's target sees.
void provisional_32bit(void)
{
    uint64_t is32 = 1;
    uint64_t lastbranch = 1;
    for (int i = 0; i < slen; ++i)
    {
        // The branch's own step has already applied the delay slot for the taken path. The
        // not-taken path starts again from the state saved at the branch, and the delay slot is
        // then processed as an instruction of its own.
        if (i > 0 && is_conditional_branch(i - 1))
        {
            is32 = (i > 1) ? lastbranch : 1;
        }
        if (i > 1)
        {
            // Not taken, a likely branch skips its delay slot, so the slot's effect is undone by
            // going back to the saved state.
            if (is_conditional_branch(i - 2) && likely[i - 2])
            {
                is32 = (i > 1) ? lastbranch : 1;
            }
            // The mask accepts 0x05 and 0x15, bne and its likely form. Falling through means the
            // operands were equal, so a register compared with register 0 was zero at the branch.
            if ((opcode[i - 2] & 0x2F) == 0x05 && itype[i - 2] == ITYPE_BRANCH)
            {
                if (rs1[i - 2] == 0 && rs2[i - 2] != 0)
                {
                    is32 |= bit(rs2[i - 2]);
                }
                else if (rs2[i - 2] == 0 && rs1[i - 2] != 0)
                {
                    is32 |= bit(rs1[i - 2]);
                }
            }
        }
        // A target keeps what the paths into it have in common. Jumps before i have a final p32 to
        // intersect with; a jump at or after i has none yet, so nothing but register 0 is assumed.
        if (bt[i])
        {
            const uint32_t here = start + 4u * (uint32_t)i;
            int later = 0;
            for (int j = 0; j < slen; ++j)
            {
                if (ba[j] == here)
                {
                    if (j < i)
                    {
                        is32 &= p32[j];
                    }
                    else
                    {
                        later = 1;
                    }
                }
            }
            if (later)
            {
                is32 = 1;
            }
        }
        int k = i;
        if (is_jump(i))
        {
            k = i + 1;
            if (rt1[i] != 0 && rt1[i] != rs1[i])
            {
                is32 |= bit(rt1[i]); /* the link: a sign-extended return address */
            }
            lastbranch = is32;
        }
        const int t = rt1[k];
        const int s1 = rs1[k], s2 = rs2[k];
        const int op = opcode[k], op2 = opcode2[k];
        switch (itype[k])
        {
            case ITYPE_LOAD:
                // 0x27 is lwu, which zero-extends: a loaded 0x80000000 becomes a positive 64-bit
                // number. 0x37 is ld, a full doubleword.
                if (op == 0x27 || op == 0x37)
                {
                    is32 &= ~bit(t);
                }
                else
                {
                    is32 |= bit(t);
                }
                break;
            case ITYPE_LOAD_LR:
                // ldl and ldr merge in parts of a doubleword, while lwl (0x22) loads the sign byte
                // and so sign-extends. lwr leaves the bit as it was, since it does not replace the
                // sign in every case.
                if (op == 0x1A || op == 0x1B)
                {
                    is32 &= ~bit(t);
                }
                else if (op == 0x22)
                {
                    is32 |= bit(t);
                }
                break;
            case ITYPE_MOVE:
                if ((is32 >> s1) & 1)
                {
                    is32 |= bit(t);
                }
                else
                {
                    is32 &= ~bit(t);
                }
                break;
            case ITYPE_ALU:
                if (op2 >= 0x20 && op2 <= 0x23)
                {
                    is32 |= bit(t);
                }
                else if (op2 == 0x2A || op2 == 0x2B)
                {
                    is32 |= bit(t);
                }
                else if (op2 >= 0x24 && op2 <= 0x27)
                {
                    // In a sign-extended value bits 31 to 63 are equal, and a bitwise operation on
                    // two such values keeps them equal.
                    if (((is32 >> s1) & 1) && ((is32 >> s2) & 1))
                    {
                        is32 |= bit(t);
                    }
                    else
                    {
                        is32 &= ~bit(t);
                    }
                }
                else if (op2 == 0x2C || op2 == 0x2D)
                {
                    // Adding register 0 is a 64-bit move and passes the source's state on; a real
                    // 64-bit sum can outgrow 32 bits.
                    if (s1 == 0 && s2 == 0)
                    {
                        is32 |= bit(t);
                    }
                    else if (s1 == 0 || s2 == 0)
                    {
                        const int s = s1 ? s1 : s2;
                        is32 = ((is32 >> s) & 1) ? (is32 | bit(t)) : (is32 & ~bit(t));
                    }
                    else
                    {
                        is32 &= ~bit(t);
                    }
                }
                else if (op2 == 0x2E || op2 == 0x2F)
                {
                    // Unlike in the addition, a zero s1 does not help: 0 - (-0x80000000) is
                    // 0x80000000, which is not a sign-extended 32-bit value.
                    if (s1 == 0 && s2 == 0)
                    {
                        is32 |= bit(t);
                    }
                    else if (s2 == 0)
                    {
                        is32 = ((is32 >> s1) & 1) ? (is32 | bit(t)) : (is32 & ~bit(t));
                    }
                    else
                    {
                        is32 &= ~bit(t);
                    }
                }
                break;
            case ITYPE_MULDIV:
                if (op2 >= 0x1C)
                {
                    is32 &= ~(bit(PREG_HI) | bit(PREG_LO));
                }
                else
                {
                    is32 |= bit(PREG_HI) | bit(PREG_LO);
                }
                break;
            case ITYPE_SHIFT_VAR:
                if (op2 >= 0x14)
                {
                    is32 &= ~bit(t);
                }
                else
                {
                    is32 |= bit(t);
                }
                break;
            case ITYPE_SHIFT_IMM:
                // 0x3F is dsra32, an arithmetic shift by at least 32. Its result is a
                // sign-extended 32-bit value, so it belongs to the other case.
                if (op2 >= 0x38 && op2 <= 0x3E)
                {
                    is32 &= ~bit(t);
                }
                else
                {
                    is32 |= bit(t);
                }
                break;
            case ITYPE_IMM:
                if (op == 0x18 || op == 0x19)
                {
                    is32 &= ~bit(t);
                }
                else if (op == 0x0D || op == 0x0E)
                {
                    is32 = ((is32 >> s1) & 1) ? (is32 | bit(t)) : (is32 & ~bit(t));
                }
                else
                {
                    is32 |= bit(t);
                }
                break;
            case ITYPE_COP0:
                if (op2 == 0)
                {
                    is32 |= bit(t);
                }
                break;
            case ITYPE_COP1:
                if (op2 == 0 || op2 == 2)
                {
                    is32 |= bit(t);
                }
                else if (op2 == 1)
                {
                    is32 &= ~bit(t);
                }
                break;
            case ITYPE_UNIMPL:
                is32 &= ~bit(t);
                break;
            default:
                break;
        }
        is32 |= 1;
        p32[i] = is32;
        // After a call nothing is known but register 0, since the callee may change the rest.
        // After another unconditional jump nothing falls through, so bits 0 to 33 are set as the
        // neutral value for the AND at the next branch target.
        if (i > 0 && is_unconditional(i - 1))
        {
            if (rt1[i - 1] == 31)
            {
                is32 = 1;
            }
            else if (i + 1 < slen)
            {
                is32 = 0x3FFFFFFFFull;
            }
        }
    }
}

// Backward pass collecting the registers whose 32-bit state later code builds on: it reads their
// 64-bit value while was32 says the upper half is a sign extension. was32, regmap_entry, wasdirty
// and the unneeded sets must be filled in beforehand.
void provisional_r32(void)
{
    uint64_t r32 = 0;
    for (int i = slen - 1; i >= 0; --i)
    {
        if (is_jump(i))
        {
            if (!internal_target(i))
            {
                r32 = 0;
            }
            else
            {
                const int t = (int)((ba[i] - start) >> 2);
                if (ba[i] > start + 4u * (uint32_t)i)
                {
                    // If the target relies on a register that is not 32-bit at the jump, the whole
                    // set is dropped rather than passed on in part.
                    if (pr32[t] & ~regs[i].was32)
                    {
                        r32 = 0;
                    }
                    else
                    {
                        r32 = pr32[t] & ~(bit(rt1[i + 1]) | bit(rt2[i + 1]));
                    }
                }
                else
                {
                    // The pass has not reached the target of a backward jump, so pr32[t] is not
                    // available. Registers that are 32-bit at t and whose upper halves are needed
                    // there stand in for it.
                    const uint64_t w = regs[t].was32 & ~unneeded_reg_upper[t];
                    if (w & ~regs[i].was32)
                    {
                        r32 = 0;
                    }
                    else
                    {
                        r32 = w & ~(bit(rt1[i + 1]) | bit(rt2[i + 1]));
                    }
                }
            }
            if (!is_unconditional(i) && i < slen - 2)
            {
                r32 |= pr32[i + 2];
                r32 &= regs[i].was32;
            }
            if (!likely[i])
            {
                r32 &= ~(bit(rt1[i + 1]) | bit(rt2[i + 1]));
            }
            const int j = i + 1;
            if (us1[j] && ((regs[i].was32 >> us1[j]) & 1))
                r32 |= bit(us1[j]);
            if (us2[j] && ((regs[i].was32 >> us2[j]) & 1))
                r32 |= bit(us2[j]);
            if (!((unneeded_reg_upper[i] >> rt1[j]) & 1))
            {
                if (dep1[j] && ((regs[i].was32 >> dep1[j]) & 1))
                    r32 |= bit(dep1[j]);
                if (dep2[j] && ((regs[i].was32 >> dep2[j]) & 1))
                    r32 |= bit(dep2[j]);
            }
        }
        else if (itype[i] == ITYPE_SYSCALL || is_eret(i))
        {
            r32 = 0;
        }
        r32 &= ~(bit(rt1[i]) | bit(rt2[i]));
        if (us1[i] && ((regs[i].was32 >> us1[i]) & 1))
            r32 |= bit(us1[i]);
        if (us2[i] && ((regs[i].was32 >> us2[i]) & 1))
            r32 |= bit(us2[i]);
        if (!((unneeded_reg_upper[i] >> rt1[i]) & 1))
        {
            if (dep1[i] && ((regs[i].was32 >> dep1[i]) & 1))
                r32 |= bit(dep1[i]);
            if (dep2[i] && ((regs[i].was32 >> dep2[i]) & 1))
                r32 |= bit(dep2[i]);
        }
        r32 &= 0xFFFFFFFFull;
        pr32[i] = r32;
        for (int hr = 0; hr < HOST_REGS; ++hr)
        {
            const int c = regs[i].regmap_entry[hr];
            if (hr == EXCLUDE_REG || c < 1 || c > 63)
            {
                continue;
            }
            // A 32-bit register that is still dirty on entry and whose upper half is needed is
            // added to pr32[i] but not to r32, so the demand does not spread through r32 to the
            // preceding instruction.
            if (((regs[i].was32 >> c) & 1) && ((regs[i].wasdirty >> hr) & 1) &&
                !((unneeded_reg_upper[i] >> c) & 1))
            {
                pr32[i] |= bit(c);
            }
        }
    }
}

/* clean_registers */

namespace
{

/* Merges the writes of map m (targets t1..t4, 0 for none) into mask x. */
void merge_writes(const int8_t m[], uint32_t &x, int t1, int t2, int t3, int t4)
{
    // Masks have one bit per host register. Dropping bit 6 of the code lets both halves of a
    // 64-bit target match. Slots that are empty, hold register 0 or hold a code above 33 lose
    // their bit; the cycle counter is tested last so that this rule cannot cancel it.
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr == EXCLUDE_REG)
        {
            continue;
        }
        const int c = m[hr];
        const int r = c & 63;
        if (c >= 0 && ((t1 && r == t1) || (t2 && r == t2) || (t3 && r == t3) || (t4 && r == t4)))
        {
            x |= 1u << hr;
        }
        if (c < 0 || r > 33 || c == 0)
        {
            x &= ~(1u << hr);
        }
        if (c == PREG_CYCLES)
        {
            x |= 1u << hr;
        }
    }
}

/* Slots of map m whose register is one of the targets, or that hold the cycle counter. */
uint32_t target_slots(const int8_t m[], int t1, int t2, int t3, int t4)
{
    uint32_t x = 0;
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr == EXCLUDE_REG)
        {
            continue;
        }
        const int c = m[hr];
        if (c < 0)
        {
            continue;
        }
        const int r = c & 63;
        if ((t1 && r == t1) || (t2 && r == t2) || (t3 && r == t3) || (t4 && r == t4) ||
            c == PREG_CYCLES)
        {
            x |= 1u << hr;
        }
    }
    return x;
}

inline int unneeded_at(int code, int i)
{
    // Bit 6 of a mapping code selects the upper half: code 68 asks about the upper half of
    // register 4.
    const int r = code & 63;
    if (code & 64)
    {
        return (int)((unneeded_reg_upper[i] >> r) & 1);
    }
    return (int)((unneeded_reg[i] >> r) & 1);
}

} // namespace

/* A jump's and its delay slot's writes (both taken and not). */
static void jump_writes(int i, uint32_t *will)
{
    const int a = rt1[i], b = rt2[i], c = rt1[i + 1], d = rt2[i + 1];
    // The second call has the last word: a slot that is empty in regs[i].regmap loses its bit even
    // if the branch_regs map holds a target there.
    merge_writes(branch_regs[i].regmap, *will, a, b, c, d);
    merge_writes(regs[i].regmap, *will, a, b, c, d);
}

/* A conditional branch's writes: a likely branch not taken skips its delay slot. */
static void branch_writes(int i, uint32_t *will)
{
    if (!likely[i])
    {
        const int a = rt1[i], b = rt2[i], c = rt1[i + 1], d = rt2[i + 1];
        merge_writes(branch_regs[i].regmap, *will, a, b, c, d);
        merge_writes(regs[i].regmap, *will, c, d, 0, 0);
    }
}

/* The host registers a jump or its delay slot write, in either state. */
static uint32_t jump_target_slots(int i)
{
    const int a = rt1[i], b = rt2[i], c = rt1[i + 1], d = rt2[i + 1];
    return target_slots(regs[i].regmap, a, b, c, d) |
           target_slots(branch_regs[i].regmap, a, b, c, d);
}

/* The upper halves the delay slot reads as 64-bit values: the sign word of a 32-bit value made
 * there (dirty, see alloc_reg64) is in memory nowhere yet, and the jump must leave it dirty. */
static uint32_t ds_upper_slots(int i)
{
    uint32_t x = 0;
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        const int c = branch_regs[i].regmap[hr];
        if (hr != EXCLUDE_REG && c >= 0 && (c & 64) && (c & 63) != 0 &&
            ((c & 63) == us1[i + 1] || (c & 63) == us2[i + 1]))
        {
            x |= 1u << hr;
        }
    }
    return x;
}

/* A jump out of the range: what the registers it leaves must hold, as the code past it wants
 * nothing of them. */
static void clean_at_outside_jump(int i, int wr, uint32_t wont_next, uint32_t *will, uint32_t *wont)
{
    // An unconditional jump has just the outside path, so both masks start from zero. A
    // conditional one keeps the wont mask of the path that falls through, but its will mask is
    // zeroed, as no later write is known on the outside path.
    if (is_unconditional(i))
    {
        *will = *wont = 0;
        jump_writes(i, will);
    }
    else
    {
        *will = 0;
        *wont = wont_next;
        branch_writes(i, will);
    }
    *wont |= jump_target_slots(i) | ds_upper_slots(i);
    if (wr)
    {
        branch_regs[i].dirty = (branch_regs[i].dirty & *wont) | *will;
    }
}

/* A jump back into the range, to t: the loop's body is cleaned again with what the jump leaves
 * (or, on the first pass, its target is marked as wanting nothing). */
static void clean_loop_back(int i, int iend, int wr, int t, uint32_t will_next, uint32_t wont_next)
{
    // tw and tn are the masks expected at i. They are stored for i because clean_registers(t, i -
    // 1, 0) starts from the entries just past its range. That inner walk has wr = 0, so a backward
    // jump inside it takes the placeholder branch below and the recursion goes no deeper.
    uint32_t tw, tn;
    if (is_unconditional(i))
    {
        tw = tn = 0;
        jump_writes(i, &tw);
    }
    else
    {
        tw = will_next;
        tn = wont_next;
        branch_writes(i, &tw);
    }
    tn |= jump_target_slots(i);
    if (i < iend)
    {
        // A slot whose mapping changes at i held another value before it, so the bits computed for
        // the new value are dropped. Both are set again when the old value is unneeded or the slot
        // held no register from 1 to 33.
        for (int hr = 0; hr < HOST_REGS; ++hr)
        {
            if (hr == EXCLUDE_REG || regs[i].regmap[hr] == regmap_pre[i][hr])
            {
                continue;
            }
            tw &= ~(1u << hr);
            tn &= ~(1u << hr);
            const int p = regmap_pre[i][hr];
            const int pr = p & 63;
            if (p >= 0 && pr >= 1 && pr <= 33)
            {
                if (unneeded_at(p, i))
                {
                    tw |= 1u << hr;
                    tn |= 1u << hr;
                }
            }
            else
            {
                tw |= 1u << hr;
                tn |= 1u << hr;
            }
        }
    }
    if (wr)
    {
        will_dirty[i] = tw;
        wont_dirty[i] = tn;
        clean_registers(t, i - 1, 0);
    }
    else
    {
        // Placeholders for the target, whose masks are not computed yet; clean_at_internal_jump
        // reads them right afterwards.
        will_dirty[t] = 0;
        wont_dirty[t] = 0xFFFFFFFFu;
    }
}

/* A jump to t inside the range: the registers keep what t's entry wants of them. */
static void clean_at_internal_jump(int i, int wr, int t, uint32_t will_next, uint32_t wont_next,
                                   uint32_t *will, uint32_t *wont)
{
    if (is_unconditional(i))
    {
        *will = *wont = 0;
        // The target's flags carry over where t expects the same register in the same host
        // register. A value unneeded at t gets both bits, so its dirty flag is not cleared on
        // account of the jump.
        for (int hr = 0; hr < HOST_REGS; ++hr)
        {
            if (hr == EXCLUDE_REG)
            {
                continue;
            }
            const int code = branch_regs[i].regmap[hr];
            if (code == regs[t].regmap_entry[hr])
            {
                *will |= will_dirty[t] & (1u << hr);
                *wont |= wont_dirty[t] & (1u << hr);
            }
            if (code >= 0 && unneeded_at(code, t))
            {
                *will |= 1u << hr;
                *wont |= 1u << hr;
            }
        }
        jump_writes(i, will);
    }
    else
    {
        *will = will_next;
        *wont = wont_next;
        for (int hr = 0; hr < HOST_REGS; ++hr)
        {
            if (hr == EXCLUDE_REG)
            {
                continue;
            }
            const int code = branch_regs[i].regmap[hr];
            if (code == regs[t].regmap_entry[hr])
            {
                *will &= will_dirty[t] & (1u << hr);
                *wont |= wont_dirty[t] & (1u << hr);
            }
            else if (code >= 0)
            {
                const uint32_t b2 = unneeded_at(code, t) ? (1u << hr) : 0u;
                *will &= b2;
                *wont |= b2;
            }
        }
        branch_writes(i, will);
    }
    *wont |= jump_target_slots(i) | ds_upper_slots(i);
    if (wr)
    {
        branch_regs[i].dirty = (branch_regs[i].dirty & *wont) | *will;
    }
}

/* Instruction i's own writes, and the dirty flags it leaves to the next instruction. */
static void clean_own_effect(int i, int istart, int iend, int wr, uint32_t *will, uint32_t *wont)
{
    merge_writes(regs[i].regmap, *will, rt1[i], rt2[i], 0, 0);
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr == EXCLUDE_REG)
        {
            continue;
        }
        const int code = regs[i].regmap[hr];
        if (code < 0)
        {
            continue;
        }
        const int r = code & 63;
        if ((rt1[i] && r == rt1[i]) || (rt2[i] && r == rt2[i]) || code == PREG_CYCLES)
        {
            *wont |= 1u << hr;
        }
        // A value written by the preceding instruction keeps its wont bit, so its dirty flag is
        // not cleared right after the write. At istart the preceding instruction lies outside the
        // range and is not considered.
        if (i > istart && !is_jump(i) &&
            ((rt1[i - 1] && r == rt1[i - 1]) || (rt2[i - 1] && r == rt2[i - 1])))
        {
            *wont |= 1u << hr;
        }
    }
    will_dirty[i] = *will;
    wont_dirty[i] = *wont;
    if (wr)
    {
        // will adds flags and wont decides which remain: dirty 0b011 with will 0b100 and wont
        // 0b101 gives 0b101, so slot 1 becomes clean and slot 2 dirty.
        regs[i].dirty = (regs[i].dirty | *will) & *wont;
        // A flag cleared here must also go from the entry flags of the following instruction, or
        // that one would treat as dirty a value already marked clean. After a conditional branch
        // this is i + 2, past the delay slot. Slots mapped differently there hold another value
        // and are left alone.
        if (is_conditional_branch(i) && i < iend - 1)
        {
            for (int hr = 0; hr < HOST_REGS; ++hr)
            {
                if (hr != EXCLUDE_REG && regs[i].regmap[hr] == regmap_pre[i + 2][hr] &&
                    !((*wont >> hr) & 1))
                {
                    regs[i + 2].wasdirty &= ~(1ull << hr);
                }
            }
        }
        else if (!is_jump(i) && i < iend)
        {
            for (int hr = 0; hr < HOST_REGS; ++hr)
            {
                if (hr != EXCLUDE_REG && regs[i].regmap[hr] == regmap_pre[i + 1][hr] &&
                    !((*wont >> hr) & 1))
                {
                    regs[i + 1].wasdirty &= ~(1ull << hr);
                }
            }
        }
    }
}

/* Registers whose mapping changes at instruction i take the flags of where their value was. */
static void clean_changed_mappings(int i, int wr, uint32_t *will, uint32_t *wont)
{
    // The loop overwrites the masks slot by slot, so it reads from copies. If a value sits in slot
    // 5 before i and in slot 2 from i on, slot 5 takes the bits of slot 2, which the loop has
    // already passed and may have changed.
    const uint32_t saved_will = *will, saved_wont = *wont;
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr == EXCLUDE_REG)
        {
            continue;
        }
        if (regs[i].regmap[hr] == regmap_pre[i][hr])
        {
            if (wr)
            {
                regs[i].wasdirty &= (uint64_t)*wont | ~(1ull << hr);
                regs[i].wasdirty |= (uint64_t)(*will & (1u << hr));
            }
            continue;
        }
        *will &= ~(1u << hr);
        *wont &= ~(1u << hr);
        const int p = regmap_pre[i][hr];
        const int n = get_reg(regs[i].regmap, p);
        if (n >= 0)
        {
            *will |= ((saved_will >> n) & 1) << hr;
            *wont |= ((saved_wont >> n) & 1) << hr;
            if (wr)
            {
                regs[i].wasdirty &= ~(1ull << hr) | ((uint64_t)((saved_wont >> n) & 1) << hr);
                regs[i].wasdirty |= (uint64_t)((saved_will >> n) & 1) << hr;
            }
        }
        else
        {
            const int pr = p & 63;
            if (p >= 0 && pr >= 1 && pr <= 33)
            {
                if (unneeded_at(p, i))
                {
                    *will |= 1u << hr;
                    *wont |= 1u << hr;
                }
            }
            else
            {
                *wont |= 1u << hr;
            }
        }
    }
}

// Walks backward building two masks over host registers: will marks those to be written again,
// wont those whose dirty flag may remain. wr = 1 applies them to the dirty and wasdirty flags; wr
// = 0 just records will_dirty and wont_dirty. A range ending before the block's last instruction
// continues from the masks stored for iend + 1, which must already be there.
void clean_registers(int istart, int iend, int wr)
{
    uint32_t will, wont, will_next, wont_next;
    if (iend == slen - 1)
    {
        will = wont = 0;
    }
    else
    {
        will = will_dirty[iend + 1];
        wont = wont_dirty[iend + 1];
    }
    will_next = will;
    wont_next = wont;
    for (int i = iend; i >= istart; --i)
    {
        if (is_jump(i))
        {
            if (!internal_target(i))
            {
                clean_at_outside_jump(i, wr, wont_next, &will, &wont);
            }
            else
            {
                const int t = (int)((ba[i] - start) >> 2);
                if (ba[i] <= start + 4u * (uint32_t)i)
                {
                    clean_loop_back(i, iend, wr, t, will_next, wont_next);
                }
                clean_at_internal_jump(i, wr, t, will_next, wont_next, &will, &wont);
            }
        }
        else if (itype[i] == ITYPE_SYSCALL || is_eret(i))
        {
            will = wont = 0;
        }
        // Copied before the instruction's own effect is added, so for a branch at i - 1 they hold
        // the state after its delay slot, where the not-taken path goes on.
        will_next = will;
        wont_next = wont;
        clean_own_effect(i, istart, iend, wr, &will, &wont);
        clean_changed_mappings(i, wr, &will, &wont);
    }
}
