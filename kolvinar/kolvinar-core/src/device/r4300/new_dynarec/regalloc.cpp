/* Register states, the host-register allocator (preferred slots, stale mappings and eviction by
 * distance of next use) and the allocation rule of every instruction class. */

#include "device/r4300/new_dynarec/dynarec_internal.h"

#include <string.h>

#include "api/callbacks.h"

/* Register-state operations */

int get_reg(const int8_t regmap[], int r)
{
    // A slot holds r for the low word of guest register r, r + 64 for its upper word, or a
    // negative number when free. The match is exact, so asking for 5 does not find a slot that
    // holds 69, the upper half of 5.
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr != EXCLUDE_REG && regmap[hr] == r)
        {
            return hr;
        }
    }
    return -1;
}

// Succeeds only when one host register holds r in both maps. A value that sits in different slots
// in the two maps gives -1, just like one that is missing.
int get_reg2(const int8_t map1[], const int8_t map2[], int r)
{
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr != EXCLUDE_REG && map1[hr] == r && map2[hr] == r)
        {
            return hr;
        }
    }
    return -1;
}

int count_free_regs(const int8_t regmap[])
{
    int n = 0;
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr != EXCLUDE_REG && regmap[hr] < 0)
        {
            ++n;
        }
    }
    return n;
}

// Masking with 63 makes both halves of r match, so a mapped pair is marked as a whole. Register 0
// is skipped because its value cannot change, and a register with no slot has nothing to mark.
void dirty_reg(struct regstat *cur, int r)
{
    if (r == 0)
    {
        return;
    }
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr != EXCLUDE_REG && cur->regmap[hr] >= 0 && (cur->regmap[hr] & 63) == r)
        {
            cur->dirty |= 1ull << hr;
        }
    }
}

// Drops the constant flag of both halves together; constmap keeps its old contents, which mean
// nothing once the isconst bit is gone.
void clear_const(struct regstat *cur, int r)
{
    if (r == 0)
    {
        return;
    }
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr != EXCLUDE_REG && cur->regmap[hr] >= 0 && (cur->regmap[hr] & 63) == r)
        {
            cur->isconst &= ~(1u << hr);
        }
    }
}

// Records the value only in slots that r already occupies, so the register must be allocated
// first; for an unmapped r the constant is silently forgotten. With value 0xFFFFFFFF80000000 the
// upper slot receives 0xFFFFFFFF.
void set_const(struct regstat *cur, int r, uint64_t value)
{
    if (r == 0)
    {
        return;
    }
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr == EXCLUDE_REG)
        {
            continue;
        }
        if (cur->regmap[hr] == r)
        {
            cur->isconst |= 1u << hr;
            cur->constmap[hr] = value;
        }
        else if (cur->regmap[hr] == r + 64)
        {
            cur->isconst |= 1u << hr;
            cur->constmap[hr] = value >> 32;
        }
    }
}

// The first slot that holds either half of r decides the answer. Register 0 counts as constant
// even without a slot, while a negative code or an unmapped register does not.
int is_const(const struct regstat *cur, int r)
{
    if (r < 0)
    {
        return 0;
    }
    if (r == 0)
    {
        return 1;
    }
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr != EXCLUDE_REG && cur->regmap[hr] >= 0 && (cur->regmap[hr] & 63) == r)
        {
            return (cur->isconst >> hr) & 1;
        }
    }
    return 0;
}

// Reads the slot of the low half without looking at isconst, so callers ask is_const() first. An r
// with no low slot ends in compile_fatal, except register 0, which yields 0.
uint64_t get_const(const struct regstat *cur, int r)
{
    if (r == 0)
    {
        return 0;
    }
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr != EXCLUDE_REG && cur->regmap[hr] == r)
        {
            return cur->constmap[hr];
        }
    }
    compile_fatal("Unknown constant in r%d", r);
}

void clear_all_regs(int8_t regmap[])
{
    // Filling bytes with 0xFF works because the entries are int8_t, where that pattern reads as
    // -1, the free marker.
    memset(regmap, -1, HOST_REGS);
}

// Forces r into the given host register whatever was there before. The old occupant of hr is
// simply dropped, and an upper half of r stays where it is because the comparison is exact.
void alloc_x64_reg(struct regstat *cur, int i, int r, int hr)
{
    (void)i;
    // The dirty flag travels with the value. If r sat dirty in slot 3 and is pinned to slot 0, bit
    // 0 ends up set; if r was not mapped, bit 0 is cleared, so the flag of the former occupant is
    // not inherited.
    uint64_t dirty = 0;
    for (int n = 0; n < HOST_REGS; ++n)
    {
        if (n != EXCLUDE_REG && cur->regmap[n] == r)
        {
            dirty = (cur->dirty >> n) & 1;
            cur->regmap[n] = -1;
        }
    }
    cur->regmap[hr] = (int8_t)r;
    cur->dirty = (cur->dirty & ~(1ull << hr)) | (dirty << hr);
    cur->isconst &= ~(1u << hr);
}

void alloc_all(struct regstat *cur, int i)
{
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr == EXCLUDE_REG)
        {
            continue;
        }
        const int c = cur->regmap[hr];
        const int r = c & 63;
        // Only the low halves of the instruction's own operands survive. Upper halves have codes
        // from 64 up and match none of the operand numbers, and register 0 is thrown out even when
        // it is an operand.
        if ((c != rs1[i] && c != rs2[i] && c != rt1[i] && c != rt2[i]) || r == 0)
        {
            cur->regmap[hr] = -1;
            cur->dirty &= ~(1ull << hr);
        }
    }
}

void alloc_cc(struct regstat *cur, int i)
{
    alloc_x64_reg(cur, i, PREG_CYCLES, HOST_CCREG);
}

/* The allocator */

namespace
{

inline int jump_class(int t)
{
    return t == ITYPE_JUMP_REG || t == ITYPE_JUMP || t == ITYPE_BRANCH ||
           t == ITYPE_BRANCH_REGIMM || t == ITYPE_BRANCH_FPU;
}

inline int unconditional_at(int k)
{
    // A source word whose top half is 0x1000 is a beq of register 0 with itself, which is taken
    // whatever the registers hold, so it ends the straight path like a jump.
    return itype[k] == ITYPE_JUMP_REG || itype[k] == ITYPE_JUMP || (source[k] >> 16) == 0x1000;
}

// Leaves out the register jump, whose target is known only at run time; callers go on to read the
// target address from ba[].
inline int taken_branch_class(int t)
{
    return t == ITYPE_JUMP || t == ITYPE_BRANCH || t == ITYPE_BRANCH_REGIMM ||
           t == ITYPE_BRANCH_FPU;
}

/* A mapping is stale when its value is not needed after the instruction. */
inline int stale(const struct regstat *cur, int code)
{
    // A free slot is not stale; callers test for a negative code separately when a free slot would
    // do as well.
    if (code < 0)
    {
        return 0;
    }
    if (code & 64)
    {
        return (int)((cur->uu >> (code & 63)) & 1);
    }
    return (int)((cur->u >> code) & 1);
}

// Reads index i - 1, so i must be above 0, and the code must not be negative. Callers ensure both
// by testing stale() and i == 0 first in the same condition.
inline int stale_before_previous(int i, int code)
{
    if (code & 64)
    {
        return (int)((unneeded_reg_upper[i - 1] >> (code & 63)) & 1);
    }
    return (int)((unneeded_reg[i - 1] >> code) & 1);
}

// Hands the slot over with clean flags, since the dirty and constant bits described the previous
// occupant. A code of -1 turns this into a plain release of the slot.
inline void take(struct regstat *cur, int hr, int code)
{
    cur->regmap[hr] = (int8_t)code;
    cur->dirty &= ~(1ull << hr);
    cur->isconst &= ~(1u << hr);
}

// The loops that walk this table do not test for EXCLUDE_REG, so the excluded register must stay
// out of it.
const int free_order[7] = {0, 1, 2, 3, 5, 6, 7};

/* The end of the look-ahead window: the delay slot of the first unconditional jump, at most
   nine instructions on, never past the block's last instruction. */
int window_end(int i)
{
    int end = 9;
    for (int k = 0; k <= 8; ++k)
    {
        if (i + k >= slen)
        {
            break;
        }
        if (unconditional_at(i + k))
        {
            // Includes the delay slot: a jump two instructions ahead (k = 2) gives an end of 3.
            end = k + 1;
            break;
        }
    }
    // With slen = 20 and i = 15 the window shrinks from 9 to 4, so that i + 4 = 19 is the last
    // index read.
    if (i + end > slen - 1)
    {
        end = slen - 1 - i;
    }
    return end < 0 ? 0 : end;
}

// Fills hsn with the distance from i to the nearest use of each code; entries that are not touched
// keep the caller's initial value. Small numbers protect a register from evict().
void lsn(uint8_t hsn[], int i)
{
    const int e = window_end(i);
    int b = -1;
    // Walking from the far end back to i lets nearer uses overwrite farther ones, so what remains
    // is the closest use. For the same reason b ends up as the nearest branch.
    for (int k = e; k >= 0; --k)
    {
        const int j = i + k;
        if (rs1[j])
            hsn[rs1[j]] = (uint8_t)k;
        if (rs2[j])
            hsn[rs2[j]] = (uint8_t)k;
        if (rt1[j])
            hsn[rt1[j]] = (uint8_t)k;
        if (rt2[j])
            hsn[rt2[j]] = (uint8_t)k;
        if (itype[j] == ITYPE_STORE || itype[j] == ITYPE_STORE_LR)
        {
            // Written even for register 0, unlike above, because a stored zero occupies a host
            // register. The candidate scans of evict() start at 1, so entry 0 matters only when
            // the preferred slot itself holds register 0.
            hsn[rs1[j]] = (uint8_t)k;
            hsn[rs2[j]] = (uint8_t)k;
        }
        if (itype[j] == ITYPE_STORE || itype[j] == ITYPE_STORE_LR || (opcode[j] & 0x3B) == 0x39)
        {
            hsn[PREG_INVCODE] = (uint8_t)k;
        }
        if (taken_branch_class(itype[j]))
        {
            hsn[PREG_CYCLES] = (uint8_t)k;
            b = k;
        }
    }
    // When the nearest branch stays inside the block, the first instructions at its target also
    // count as upcoming uses.
    if (b >= 0 && ba[i + b] >= start && ba[i + b] < start + 4u * (uint32_t)slen)
    {
        const int t = (int)((ba[i + b] - start) >> 2);
        // The limit keeps the distances at 9 or below: the largest is (7 - b) + b + 2 = 9. For b
        // of 8 or more n is negative and the loop does not run.
        int n = 7 - b;
        if (n > slen - t - 1)
        {
            n = slen - t - 1;
        }
        for (; n >= 0; --n)
        {
            // The branch is at distance b and its delay slot at b + 1, so the first target
            // instruction (n = 0) is at b + 2. For b = 1 it counts as 3. The value is stored only
            // when it is smaller, so a nearer use on the straight path wins.
            const int v = n + b + 2;
            if (rs1[t + n] && hsn[rs1[t + n]] > v)
                hsn[rs1[t + n]] = (uint8_t)v;
            if (rs2[t + n] && hsn[rs2[t + n]] > v)
                hsn[rs2[t + n]] = (uint8_t)v;
        }
    }
    // Instruction i is a delay slot here. The operands of the jump before it are still wanted to
    // finish that jump, so they count as used at distance 1 at most, which keeps them out of the
    // first pass of evict().
    if (i > 0 && jump_class(itype[i - 1]))
    {
        if (rs1[i - 1] && hsn[rs1[i - 1]] > 1)
            hsn[rs1[i - 1]] = 1;
        if (rs2[i - 1] && hsn[rs2[i - 1]] > 1)
            hsn[rs2[i - 1]] = 1;
        hsn[PREG_CYCLES] = 1;
        hsn[43] = 1;
        hsn[44] = 1;
    }
    // Distance 0 marks a code that this very instruction works with. It can then be evicted only
    // in the last round of the final pass.
    if (itype[i] == ITYPE_COP1_MEM || itype[i] == ITYPE_LOAD_LR || opcode[i] == 0x2C ||
        opcode[i] == 0x2D)
    {
        hsn[PREG_TEMP] = 0;
    }
    if (itype[i] == ITYPE_LOAD || itype[i] == ITYPE_STORE || itype[i] == ITYPE_LOAD_LR ||
        itype[i] == ITYPE_STORE_LR || itype[i] == ITYPE_COP1_MEM)
    {
        hsn[PREG_TLB] = 0;
    }
    if (itype[i] == ITYPE_JUMP_REG || itype[i] == ITYPE_JUMP)
    {
        hsn[43] = 0;
        hsn[44] = 0;
    }
}

// Looks for a backward branch in the window whose target already maps r, and returns the host
// register used there, so that the value is in the expected place when the loop closes. Otherwise
// the suggested hr comes back unchanged.
int loop_reg(int i, int r, int hr)
{
    const int w = window_end(i);
    int k = 0;
    if (i > 0 && taken_branch_class(itype[i - 1]))
    {
        // In the delay slot of a branch, the branch itself lies one instruction back and has to be
        // examined too.
        k = -1;
    }
    for (; k < w; ++k)
    {
        const int j = i + k;
        if (r < 64)
        {
            // Once the value is no longer needed, a later loop branch cannot want it, so the
            // suggestion stands.
            if ((unneeded_reg[j] >> r) & 1)
            {
                return hr;
            }
        }
        else if ((unneeded_reg_upper[j] >> (r & 63)) & 1)
        {
            return hr;
        }
        // Only targets before i qualify, since the entry map of a later instruction has not been
        // settled while i is being allocated.
        if (taken_branch_class(itype[j]) && ba[j] >= start && ba[j] < start + 4u * (uint32_t)i)
        {
            const int t = (int)((ba[j] - start) >> 2);
            const int found = get_reg(regs[t].regmap_entry, r);
            if (found >= 0)
            {
                return found;
            }
        }
    }
    return hr;
}

/* Takes the slot holding code c (its upper half first) for `code`; 1 when one was taken. */
int take_holder(struct regstat *cur, int c, int code, int allow6)
{
    // Giving up the upper half first keeps the low word in a register when the pair is split. With
    // allow6 at zero, HOST_CCREG is passed over in both scans.
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr != EXCLUDE_REG && (allow6 || hr != HOST_CCREG) && cur->regmap[hr] == c + 64)
        {
            take(cur, hr, code);
            return 1;
        }
    }
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr != EXCLUDE_REG && (allow6 || hr != HOST_CCREG) && cur->regmap[hr] == c)
        {
            take(cur, hr, code);
            return 1;
        }
    }
    return 0;
}

/* Eviction; `preferred` is the preferred slot for alloc_reg/alloc_reg64, -1 for alloc_reg_temp. */
void evict(struct regstat *cur, int i, int code, int preferred, const char *failure)
{
    uint8_t hsn[46];
    // 10 stands for no use in sight: window distances reach 9 at most. The array covers codes 0 to
    // 45, which is why later lookups check for less than 46.
    memset(hsn, 10, sizeof(hsn));
    lsn(hsn, i);
    if (i > 0)
    {
        // At a branch target, or right after the delay slot of a jump, the cycle count is treated
        // as needed within two instructions, which puts it below the reach of the first pass.
        if (bt[i] && hsn[PREG_CYCLES] > 2)
        {
            hsn[PREG_CYCLES] = 2;
        }
        else if (i > 1 && jump_class(itype[i - 2]) && hsn[PREG_CYCLES] > 2)
        {
            hsn[PREG_CYCLES] = 2;
        }
        // First pass, farthest use first. It stops at 3, so anything used within the next two
        // instructions is left alone until the final pass.
        for (int j = 10; j >= 3; --j)
        {
            // At equal distance the occupant of the preferred slot goes before other candidates.
            if (preferred >= 0)
            {
                const int pc = cur->regmap[preferred];
                if (pc >= 0 && (pc & 63) < 46 && hsn[pc & 63] == j)
                {
                    const int r = pc & 63;
                    // Both halves of the evicted register are released, not only the one in the
                    // preferred slot, so another slot may become free as a side effect.
                    for (int hr = 0; hr < HOST_REGS; ++hr)
                    {
                        if (hr != EXCLUDE_REG && cur->regmap[hr] >= 0 &&
                            (cur->regmap[hr] & 63) == r)
                        {
                            cur->regmap[hr] = -1;
                        }
                    }
                    take(cur, preferred, code);
                    return;
                }
            }
            for (int c = 1; c < 46; ++c)
            {
                if (hsn[c] != j)
                {
                    continue;
                }
                // Operands of the previous instruction are passed over in this scan when a real
                // register is being placed; the check on the preferred slot above does not make
                // this exception.
                if (preferred >= 0 &&
                    (c == rs1[i - 1] || c == rs2[i - 1] || c == rt1[i - 1] || c == rt2[i - 1]))
                {
                    continue;
                }
                // With a preferred slot, HOST_CCREG opens only to codes used sooner than the cycle
                // count. The count itself has j equal to its own distance, so this scan does not
                // push it out. For a temporary, the slot opens once the count is more than two
                // instructions away.
                const int allow6 =
                    (preferred >= 0) ? (j < hsn[PREG_CYCLES]) : (hsn[PREG_CYCLES] > 2);
                if (take_holder(cur, c, code, allow6))
                {
                    return;
                }
            }
        }
    }
    // Final pass without exceptions, down to values needed right now. Instruction 0 comes straight
    // here, because the first pass reads the operands at i - 1.
    for (int j = 10; j >= 0; --j)
    {
        for (int c = 1; c < 46; ++c)
        {
            if (hsn[c] == j && take_holder(cur, c, code, 1))
            {
                return;
            }
        }
    }
    compile_fatal("%s", failure);
}

int preferred_slot(int r)
{
    // Registers up to 28 spread over slots 0 to 3, so 6 prefers slot 2. Higher codes start from
    // slots 4 to 7: 29 prefers 5 and 31 prefers 7.
    if (r <= 28)
    {
        return r & 3;
    }
    int p = (r & 3) + 4;
    // These codes are multiples of 4 and would land on slot 4; the corrections move 32, 40, 44 and
    // 48 to slot 3, and 36 to slot 6.
    if (r == 32)
        p -= 1;
    if (r == 36)
        p += 2;
    if (r == 40 || r == 44 || r == 48)
        p -= 1;
    return p;
}

} // namespace

void alloc_reg(struct regstat *cur, int i, int r)
{
    // A register marked unneeded gets no slot at all. Callers that need one regardless, such as a
    // store of register 0, clear its bit in cur->u beforehand.
    if ((cur->u >> (r & 63)) & 1 && r < 64)
    {
        return;
    }
    if (get_reg(cur->regmap, r) >= 0)
    {
        return;
    }
    int p = preferred_slot(r);
    // A loop that already keeps r in some register overrides the fixed preference.
    p = loop_reg(i, r, p);
    if (p != EXCLUDE_REG && (cur->regmap[p] < 0 || stale(cur, cur->regmap[p])))
    {
        take(cur, p, r);
        return;
    }
    // Low words try slots 0 to 3 first while alloc_upper() starts with 5 to 7, so the two halves
    // compete less for the same slots.
    for (int hr = 0; hr < 4; ++hr)
    {
        if (cur->regmap[hr] < 0)
        {
            take(cur, hr, r);
            return;
        }
    }
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        const int c = cur->regmap[hr];
        // A value that died only now was still live at the previous instruction, so its slot is
        // spared here. One release is enough, as only one register is being placed.
        if (hr != EXCLUDE_REG && stale(cur, c) && (i == 0 || stale_before_previous(i, c)))
        {
            cur->regmap[hr] = -1;
            break;
        }
    }
    if (i > 0)
    {
        for (int k = 0; k < 7; ++k)
        {
            const int hr = free_order[k];
            const int prev = regs[i - 1].regmap[hr];
            // Prefers a free slot that did not hold an operand of the previous instruction. The
            // loop that follows drops this condition and accepts any free slot.
            if (cur->regmap[hr] < 0 && (prev < 0 || (prev != rs1[i - 1] && prev != rs2[i - 1] &&
                                                     prev != rt1[i - 1] && prev != rt2[i - 1])))
            {
                take(cur, hr, r);
                return;
            }
        }
    }
    for (int k = 0; k < 7; ++k)
    {
        if (cur->regmap[free_order[k]] < 0)
        {
            take(cur, free_order[k], r);
            return;
        }
    }
    evict(cur, i, r, p == EXCLUDE_REG ? -1 : p, "This shouldn't happen (alloc_reg)");
}

static void alloc_upper(struct regstat *cur, int i, int r);

void alloc_reg64(struct regstat *cur, int i, int r)
{
    alloc_reg(cur, i, r);
    // If nobody reads the upper half, the low word is enough and is32 is left as it was.
    if ((cur->uu >> r) & 1)
    {
        return;
    }
    /* A 32-bit value whose word is dirty has no upper half in memory yet: the host register the
     * upper half gets here (filled with the sign word as the instruction loads its operands) is
     * dirty too, or the write-back of the 64-bit value would store only its word. */
    const int lower = get_reg(cur->regmap, r);
    // Has to be worked out before the next two steps: one clears the is32 bit and the other
    // creates the upper mapping, and both are part of the test.
    const bool sign_word_unstored = ((cur->is32 >> r) & 1) && lower >= 0 &&
                                    ((cur->dirty >> lower) & 1) && get_reg(cur->regmap, r + 64) < 0;
    cur->is32 &= ~(1ull << r);
    alloc_upper(cur, i, r);
    const int upper = get_reg(cur->regmap, r + 64);
    if (sign_word_unstored && upper >= 0)
    {
        cur->dirty |= 1ull << upper;
    }
}

static void alloc_upper(struct regstat *cur, int i, int r)
{
    const int code = r + 64;
    if (get_reg(cur->regmap, code) >= 0)
    {
        return;
    }
    // Upper halves prefer slots 5 to 7; for r = 4 that is 5 + 1 = 6.
    const int p = loop_reg(i, code, 5 + r % 3);
    if (p != EXCLUDE_REG && (cur->regmap[p] < 0 || stale(cur, cur->regmap[p])))
    {
        take(cur, p, code);
        return;
    }
    for (int hr = 5; hr < 8; ++hr)
    {
        if (cur->regmap[hr] < 0)
        {
            take(cur, hr, code);
            return;
        }
    }
    for (int hr = HOST_REGS - 1; hr >= 0; --hr)
    {
        // Unlike alloc_reg(), this takes the first stale slot without asking whether the previous
        // instruction still needed it.
        if (hr != EXCLUDE_REG && stale(cur, cur->regmap[hr]))
        {
            cur->regmap[hr] = -1;
            break;
        }
    }
    if (i > 0)
    {
        for (int k = 0; k < 7; ++k)
        {
            const int hr = free_order[k];
            const int prev = regs[i - 1].regmap[hr];
            if (cur->regmap[hr] < 0 && (prev < 0 || (prev != rs1[i - 1] && prev != rs2[i - 1] &&
                                                     prev != rt1[i - 1] && prev != rt2[i - 1])))
            {
                take(cur, hr, code);
                return;
            }
        }
    }
    for (int k = 0; k < 7; ++k)
    {
        if (cur->regmap[free_order[k]] < 0)
        {
            take(cur, free_order[k], code);
            return;
        }
    }
    evict(cur, i, code, p == EXCLUDE_REG ? -1 : p, "This shouldn't happen");
}

// Reserves no particular register: it only makes sure that at least one slot is free, and records
// nothing. Class allocators therefore call it after their other allocations, since a later one
// could use up the slot.
void alloc_reg_temp(struct regstat *cur, int i, int r)
{
    (void)r;
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr != EXCLUDE_REG && cur->regmap[hr] < 0)
        {
            return;
        }
    }
    for (int hr = HOST_REGS - 1; hr >= 0; --hr)
    {
        const int c = cur->regmap[hr];
        if (hr != EXCLUDE_REG && stale(cur, c) && (i == 0 || stale_before_previous(i, c)))
        {
            cur->regmap[hr] = -1;
            return;
        }
    }
    // A code of -1 makes the eviction leave the slot empty instead of giving it to another value.
    evict(cur, i, -1, -1, "This shouldn't happen");
}

/* Class allocators */

namespace
{

inline int is32_of(const struct regstat *cur, int r)
{
    return (int)((cur->is32 >> r) & 1);
}

inline void set32(struct regstat *cur, int r, int on)
{
    if (r == 0)
    {
        return;
    }
    if (on)
    {
        cur->is32 |= 1ull << r;
    }
    else
    {
        cur->is32 &= ~(1ull << r);
    }
}

inline int upper_unneeded(const struct regstat *cur, int r)
{
    return (int)((cur->uu >> r) & 1);
}

inline int has_upper(const struct regstat *cur, int r)
{
    return get_reg(cur->regmap, r | 64) >= 0;
}

void mov_alloc(struct regstat *cur, int i)
{
    // The destination inherits the width of the source: a source that is not known to be a
    // sign-extended word needs both halves copied.
    if (!is32_of(cur, rs1[i]))
    {
        alloc_reg64(cur, i, rt1[i]);
        set32(cur, rt1[i], 0);
    }
    else
    {
        alloc_reg(cur, i, rt1[i]);
        set32(cur, rt1[i], 1);
    }
    clear_const(cur, rs1[i]);
    clear_const(cur, rt1[i]);
    dirty_reg(cur, rt1[i]);
}

void alu_alloc(struct regstat *cur, int i)
{
    const int op = opcode2[i];
    const int s1 = rs1[i], s2 = rs2[i], t = rt1[i];
    if (t != 0)
    {
        if (op >= 0x20 && op <= 0x23)
        {
            if (s1 && s2)
            {
                alloc_reg(cur, i, s1);
                alloc_reg(cur, i, s2);
            }
            else
            {
                // With register 0 as one operand, the result depends on the other alone, so that
                // one gets its own slot only if it is used again later.
                if (s1 && needed_again(s1, i))
                    alloc_reg(cur, i, s1);
                if (s2 && needed_again(s2, i))
                    alloc_reg(cur, i, s2);
            }
            alloc_reg(cur, i, t);
            set32(cur, t, 1);
        }
        else if (op == 0x2A || op == 0x2B)
        {
            // Two sign-extended words compare the same way as their 64-bit values, so the low
            // words are enough. Otherwise the upper halves take part in the comparison.
            if (is32_of(cur, s1) && is32_of(cur, s2))
            {
                alloc_reg(cur, i, s1);
                alloc_reg(cur, i, s2);
            }
            else
            {
                alloc_reg64(cur, i, s1);
                alloc_reg64(cur, i, s2);
            }
            alloc_reg(cur, i, t);
            set32(cur, t, 1);
        }
        else if (op >= 0x24 && op <= 0x27)
        {
            if (s1 && s2)
            {
                alloc_reg(cur, i, s1);
                alloc_reg(cur, i, s2);
            }
            else
            {
                if (s1 && needed_again(s1, i))
                    alloc_reg(cur, i, s1);
                if (s2 && needed_again(s2, i))
                    alloc_reg(cur, i, s2);
            }
            alloc_reg(cur, i, t);
            // Bitwise operations on two sign-extended words give a sign-extended word. The widths
            // are read before set32() changes t, which matters when t is also a source.
            if (is32_of(cur, s1) && is32_of(cur, s2))
            {
                set32(cur, t, 1);
            }
            else
            {
                if (!upper_unneeded(cur, t))
                {
                    alloc_reg64(cur, i, t);
                }
                // Operand upper halves are brought in only if the result has one; t may also carry
                // an upper mapping from earlier even when that half is unneeded.
                if (has_upper(cur, t) && s1 && s2)
                {
                    alloc_reg64(cur, i, s1);
                    alloc_reg64(cur, i, s2);
                }
                set32(cur, t, 0);
            }
        }
        else if (op >= 0x2C && op <= 0x2F)
        {
            if (s1 && s2)
            {
                // The low word of a sum or difference does not depend on the upper words, so
                // single registers are enough when nobody wants the upper half and none is mapped.
                if (!upper_unneeded(cur, t) || has_upper(cur, t))
                {
                    alloc_reg64(cur, i, s1);
                    alloc_reg64(cur, i, s2);
                    alloc_reg64(cur, i, t);
                }
                else
                {
                    alloc_reg(cur, i, s1);
                    alloc_reg(cur, i, s2);
                    alloc_reg(cur, i, t);
                }
                set32(cur, t, 0);
            }
            else
            {
                alloc_reg(cur, i, t);
                const int s = s1 ? s1 : s2;
                if (!(upper_unneeded(cur, t) && !has_upper(cur, t)) && s != 0)
                {
                    // Negating a sign-extended word can leave the 32-bit range: -2147483648
                    // becomes 2147483648, whose low word is 0x80000000 but whose upper word is 0.
                    // So the pair is allocated even for a 32-bit source.
                    const int negation = (op == 0x2E || op == 0x2F) && s == s2 && s2 != 0;
                    if (!is32_of(cur, s) || negation)
                    {
                        if (get_reg(cur->regmap, s) >= 0)
                        {
                            alloc_reg64(cur, i, s);
                        }
                        alloc_reg64(cur, i, t);
                    }
                }
                if (s == 0)
                {
                    set32(cur, t, 1);
                }
                else
                {
                    set32(cur, t, is32_of(cur, s));
                }
            }
        }
    }
    clear_const(cur, s1);
    clear_const(cur, s2);
    clear_const(cur, t);
    dirty_reg(cur, t);
}

void shift_alloc(struct regstat *cur, int i)
{
    const int t = rt1[i];
    if (t == 0)
    {
        return;
    }
    if (opcode2[i] <= 7)
    {
        if (rs1[i])
            alloc_reg(cur, i, rs1[i]);
        if (rs2[i])
            alloc_reg(cur, i, rs2[i]);
        alloc_reg(cur, i, t);
        // The result lands in the register that holds the shift count, so a spare host register is
        // needed to keep the two apart.
        if (t == rs2[i])
        {
            alloc_reg_temp(cur, i, -1);
            minimum_free_regs[i] = 1;
        }
        set32(cur, t, 1);
    }
    else
    {
        if (rs1[i])
            alloc_reg64(cur, i, rs1[i]);
        // Only the low word of the count matters, even for a 64-bit shift, so it gets a single
        // register.
        if (rs2[i])
            alloc_reg(cur, i, rs2[i]);
        alloc_reg64(cur, i, t);
        set32(cur, t, 0);
        if (opcode2[i] == 0x16 || opcode2[i] == 0x17)
        {
            alloc_reg_temp(cur, i, -1);
            minimum_free_regs[i] = 1;
        }
    }
    clear_const(cur, rs1[i]);
    clear_const(cur, rs2[i]);
    clear_const(cur, t);
    dirty_reg(cur, t);
}

void shiftimm_alloc(struct regstat *cur, int i)
{
    const int s = rs1[i], t = rt1[i];
    clear_const(cur, s);
    clear_const(cur, t);
    if (t == 0)
    {
        return;
    }
    const int op = opcode2[i];
    if (op <= 3)
    {
        if (s && needed_again(s, i))
        {
            alloc_reg(cur, i, s);
        }
        else
        {
            // No slot was requested for the source; lt1 notes which register this instruction
            // still has to read.
            lt1[i] = (uint8_t)s;
        }
        alloc_reg(cur, i, t);
        set32(cur, t, 1);
    }
    else if (op >= 0x38 && op <= 0x3B)
    {
        if (s)
            alloc_reg64(cur, i, s);
        alloc_reg64(cur, i, t);
        set32(cur, t, 0);
    }
    else if (op == 0x3C)
    {
        // The shift is by 32 or more, so the upper word of the source is shifted out entirely and
        // only its low word is needed.
        if (s)
            alloc_reg(cur, i, s);
        alloc_reg64(cur, i, t);
        set32(cur, t, 0);
    }
    else if (op == 0x3E)
    {
        alloc_reg64(cur, i, s);
        // A logical shift by exactly 32 moves the upper word down unchanged: 0x80000000 there
        // gives a positive 64-bit value that is not a sign-extended word. By 33 it gives
        // 0x40000000, and from there on the top bit is clear, so one word describes the result.
        if (imm[i] == 32)
        {
            alloc_reg64(cur, i, t);
            set32(cur, t, 0);
        }
        else
        {
            alloc_reg(cur, i, t);
            set32(cur, t, 1);
        }
    }
    else if (op == 0x3F)
    {
        alloc_reg64(cur, i, s);
        alloc_reg(cur, i, t);
        // The arithmetic shift brings in copies of the sign, so the result is a sign-extended word
        // for any count.
        set32(cur, t, 1);
    }
    dirty_reg(cur, t);
}

void imm16_alloc(struct regstat *cur, int i)
{
    const int s = rs1[i], t = rt1[i];
    if (s && needed_again(s, i))
    {
        alloc_reg(cur, i, s);
    }
    else
    {
        lt1[i] = (uint8_t)s;
    }
    if (t)
    {
        // The destination must have its slot before the folding below, because set_const() writes
        // only to mapped registers.
        alloc_reg(cur, i, t);
    }
    const int op = opcode[i];
    if (op == 0x18 || op == 0x19)
    {
        set32(cur, t, 0);
        if (!upper_unneeded(cur, t) || has_upper(cur, t))
        {
            alloc_reg64(cur, i, t);
            alloc_reg64(cur, i, s);
        }
        clear_const(cur, s);
        clear_const(cur, t);
    }
    else if (op == 0x0A || op == 0x0B)
    {
        if (!is32_of(cur, s))
        {
            alloc_reg64(cur, i, s);
        }
        set32(cur, t, 1);
        clear_const(cur, s);
        clear_const(cur, t);
    }
    else if (op >= 0x0C && op <= 0x0E)
    {
        // OR and XOR pass the source's upper half through, so a wide source makes a wide result.
        // AND with a zero-extended immediate clears everything above bit 15 and fits a word.
        if ((op == 0x0D || op == 0x0E) && !is32_of(cur, s))
        {
            if (s != t)
            {
                if (needed_again(s, i))
                {
                    alloc_reg64(cur, i, s);
                }
                alloc_reg64(cur, i, t);
                set32(cur, t, 0);
            }
        }
        else
        {
            set32(cur, t, 1);
        }
        // Tested after the allocations, so a source that lost its slot to them no longer counts as
        // constant. As an example, 0x12340000 OR 0x5678 records 0x12345678.
        if (is_const(cur, s))
        {
            const int32_t v = (int32_t)(uint32_t)get_const(cur, s);
            int64_t r;
            if (op == 0x0C)
            {
                r = (int32_t)((uint32_t)v & (uint32_t)imm[i]);
            }
            else if (op == 0x0D)
            {
                r = (int32_t)((uint32_t)v | (uint32_t)imm[i]);
            }
            else
            {
                r = (int32_t)((uint32_t)v ^ (uint32_t)imm[i]);
            }
            set_const(cur, t, (uint64_t)r);
        }
        else
        {
            clear_const(cur, t);
        }
    }
    else if (op == 0x08 || op == 0x09)
    {
        // Register 0 counts as constant 0, so adding an immediate to it records the immediate
        // itself; -1 becomes 0xFFFFFFFFFFFFFFFF.
        if (is_const(cur, s))
        {
            // The sum is formed in unsigned arithmetic to wrap at 32 bits and is then
            // sign-extended: 0x7FFFFFFF + 1 is recorded as 0xFFFFFFFF80000000.
            const int32_t v = (int32_t)((uint32_t)get_const(cur, s) + (uint32_t)imm[i]);
            set_const(cur, t, (uint64_t)(int64_t)v);
        }
        else
        {
            clear_const(cur, t);
        }
        set32(cur, t, 1);
    }
    else
    {
        // The value comes from the instruction alone, so it is known whatever the registers hold:
        // an immediate of 0x1234 gives 0x12340000.
        set_const(cur, t, (uint64_t)(int64_t)((int32_t)imm[i] * 65536));
        set32(cur, t, 1);
    }
    dirty_reg(cur, t);
}

void multdiv_alloc(struct regstat *cur, int i)
{
    clear_const(cur, rs1[i]);
    clear_const(cur, rs2[i]);
    /* A divide with one register-0 operand is still computed (a zero divisor has its own
       results), and so is every doubleword form (through the interpreter's routines); only a
       32-bit multiply by register 0 or 0 / 0 is known at once. */
    const int computed = (opcode2[i] & 0x3E) == 0x1A || (opcode2[i] & 4);
    if ((rs1[i] && rs2[i]) || (computed && (rs1[i] || rs2[i])))
    {
        if (!(opcode2[i] & 4))
        {
            // HI and LO must count as needed, or the operand allocations below would see their
            // slots as stale and take them.
            cur->u &= ~((1ull << PREG_HI) | (1ull << PREG_LO));
            // The x86 multiply and divide instructions leave their results in registers 2 and 0.
            // Pinning comes before the operands because it throws out whatever occupied these
            // slots; an operand that was there is then placed elsewhere.
            alloc_x64_reg(cur, i, PREG_HI, 2);
            alloc_x64_reg(cur, i, PREG_LO, 0);
            if (rs1[i])
            {
                alloc_reg(cur, i, rs1[i]);
            }
            if (rs2[i])
            {
                alloc_reg(cur, i, rs2[i]);
            }
            set32(cur, PREG_HI, 1);
            set32(cur, PREG_LO, 1);
        }
        else
        {
            if (((cur->u >> PREG_LO) & 1) || ((cur->uu >> PREG_LO) & 1))
            {
                alloc_reg64(cur, i, PREG_HI);
            }
            else
            {
                alloc_reg(cur, i, PREG_HI);
            }
            alloc_reg64(cur, i, PREG_LO);
            if (rs1[i])
            {
                alloc_reg64(cur, i, rs1[i]);
            }
            if (rs2[i])
            {
                alloc_reg64(cur, i, rs2[i]);
            }
            set32(cur, PREG_HI, 0);
            set32(cur, PREG_LO, 0);
        }
    }
    else
    {
        // No computation is left to do, so the pair needs no fixed slots and both results fit a
        // word.
        alloc_reg(cur, i, PREG_HI);
        alloc_reg(cur, i, PREG_LO);
        set32(cur, PREG_HI, 1);
        set32(cur, PREG_LO, 1);
    }
    dirty_reg(cur, PREG_HI);
    dirty_reg(cur, PREG_LO);
}

void load_alloc(struct regstat *cur, int i)
{
    const int t = rt1[i];
    clear_const(cur, t);
    if (rs1[i] == 0)
    {
        // Register 0 is the address base here; with its unneeded bit set, alloc_reg() would return
        // without a slot.
        cur->u &= ~1ull;
    }
    if (needed_again(rs1[i], i))
    {
        alloc_reg(cur, i, rs1[i]);
    }
    const int op = opcode[i];
    // The result is not wanted, so no destination is allocated. The unaligned forms still get
    // their work register, two halves for the doubleword ones.
    if (t == 0 || ((cur->u >> t) & 1))
    {
        if (op == 0x22 || op == 0x26)
        {
            alloc_reg(cur, i, PREG_TEMP);
        }
        else if (op == 0x1A || op == 0x1B)
        {
            alloc_reg64(cur, i, PREG_TEMP);
        }
    }
    else
    {
        alloc_reg(cur, i, t);
        if (op == 0x1A || op == 0x1B || op == 0x27 || op == 0x37)
        {
            set32(cur, t, 0);
            if (op == 0x27)
            {
                // A zero-extended word may have bit 31 set, so its upper half cannot be derived
                // from the low word. Marking it needed stops alloc_reg64() from returning with
                // only the low half.
                cur->uu &= ~(1ull << t);
            }
            alloc_reg64(cur, i, t);
        }
        else
        {
            set32(cur, t, 1);
        }
        dirty_reg(cur, t);
        if (op == 0x22 || op == 0x26)
        {
            alloc_reg(cur, i, PREG_TEMP);
        }
        else if (op == 0x1A || op == 0x1B)
        {
            alloc_reg64(cur, i, PREG_TEMP);
        }
    }
    if (using_tlb)
    {
        alloc_reg(cur, i, PREG_TLB);
    }
    // Comes last so that the allocations above cannot consume the free slot; minimum_free_regs
    // records the same demand for this instruction.
    alloc_reg_temp(cur, i, -1);
    minimum_free_regs[i] = 1;
}

void store_alloc(struct regstat *cur, int i)
{
    clear_const(cur, rs2[i]);
    if (rs2[i] == 0)
    {
        // A stored zero has to come from a host register, so register 0 must not be skipped as
        // unneeded.
        cur->u &= ~1ull;
    }
    if (needed_again(rs1[i], i))
    {
        alloc_reg(cur, i, rs1[i]);
    }
    alloc_reg(cur, i, rs2[i]);
    const int op = opcode[i];
    // These opcodes store from a doubleword, so the upper half of the source has to be present as
    // well.
    if (op == 0x2C || op == 0x2D || op == 0x3F)
    {
        alloc_reg64(cur, i, rs2[i]);
        if (rs2[i])
        {
            alloc_reg(cur, i, PREG_TEMP);
        }
    }
    if (using_tlb)
    {
        alloc_reg(cur, i, PREG_TLB);
    }
    else
    {
        alloc_reg(cur, i, PREG_INVCODE);
    }
    if (op == 0x2C || op == 0x2D)
    {
        alloc_reg(cur, i, PREG_TEMP);
    }
    alloc_reg_temp(cur, i, -1);
    minimum_free_regs[i] = 1;
}

void c1ls_alloc(struct regstat *cur, int i)
{
    clear_const(cur, rt1[i]);
    if (needed_again(rs1[i], i))
    {
        alloc_reg(cur, i, rs1[i]);
    }
    alloc_reg(cur, i, PREG_STATUS);
    alloc_reg(cur, i, PREG_TEMP);
    // The mask ignores bit 3, so both 0x35 and 0x3D match: the doubleword load and store need a
    // temporary of two halves.
    if ((opcode[i] & 0xF7) == 0x35)
    {
        alloc_reg64(cur, i, PREG_TEMP);
    }
    if (using_tlb)
    {
        alloc_reg(cur, i, PREG_TLB);
    }
    else if ((opcode[i] & 0x3B) == 0x39)
    {
        alloc_reg(cur, i, PREG_INVCODE);
    }
    alloc_reg_temp(cur, i, -1);
    minimum_free_regs[i] = 1;
}

void cop0_alloc(struct regstat *cur, int i)
{
    if (opcode2[i] == 0)
    {
        if (rt1[i])
        {
            clear_const(cur, rt1[i]);
            alloc_reg(cur, i, rt1[i]);
            set32(cur, rt1[i], 1);
            dirty_reg(cur, rt1[i]);
        }
    }
    else if (opcode2[i] == 4)
    {
        if (rs1[i])
        {
            clear_const(cur, rs1[i]);
            alloc_reg(cur, i, rs1[i]);
        }
        else
        {
            // The value written is zero, yet it still has to sit in a host register, so the
            // unneeded bit is cleared to let alloc_reg() place it.
            cur->u &= ~1ull;
            alloc_reg(cur, i, 0);
        }
    }
    else if ((source[i] & 0x3F) == 0x18)
    {
        // The exception return gives up nearly the whole register state, and the demand for free
        // registers is set to the full count to match.
        alloc_all(cur, i);
        minimum_free_regs[i] = HOST_REGS;
    }
}

void cop1_alloc(struct regstat *cur, int i)
{
    alloc_reg(cur, i, PREG_STATUS);
    const int op = opcode2[i];
    if (op <= 2)
    {
        clear_const(cur, rt1[i]);
        // Only the doubleword move fills both halves; the other two deliver a word, which is
        // recorded as sign-extended.
        if (op == 1)
        {
            alloc_reg64(cur, i, rt1[i]);
            set32(cur, rt1[i], 0);
        }
        else
        {
            alloc_reg(cur, i, rt1[i]);
            set32(cur, rt1[i], 1);
        }
        dirty_reg(cur, rt1[i]);
        alloc_reg_temp(cur, i, -1);
    }
    else if (op >= 4 && op <= 6)
    {
        if (rs1[i])
        {
            clear_const(cur, rs1[i]);
            if (op == 5)
            {
                alloc_reg64(cur, i, rs1[i]);
            }
            else
            {
                alloc_reg(cur, i, rs1[i]);
            }
        }
        else
        {
            cur->u &= ~1ull;
            alloc_reg(cur, i, 0);
        }
        alloc_reg_temp(cur, i, -1);
    }
    minimum_free_regs[i] = 1;
}

void fpu_alloc(struct regstat *cur, int i, int compare)
{
    alloc_reg(cur, i, PREG_STATUS);
    if (compare)
    {
        alloc_reg(cur, i, PREG_FCR31);
        // The comparison changes the condition held in this register, so the host copy becomes
        // newer than the one in memory.
        dirty_reg(cur, PREG_FCR31);
    }
    alloc_reg_temp(cur, i, -1);
    minimum_free_regs[i] = 1;
}

/* An instruction run through the interpreter: its result (when it has one) comes back from the
   register file whole. */
void unimpl_alloc(struct regstat *cur, int i)
{
    if (rt1[i])
    {
        clear_const(cur, rt1[i]);
        const int hr = get_reg(cur->regmap, rt1[i] | 64);
        if (hr >= 0)
        {
            // The result is written to the register file behind the back of the host registers, so
            // an old upper half must not stay mapped.
            cur->regmap[hr] = -1;
        }
        set32(cur, rt1[i], 0);
    }
    // Constants known before the interpreter ran are all forgotten, not only the one for the
    // result.
    cur->isconst = 0;
}

} // namespace

void class_alloc(struct regstat *cur, int i)
{
    switch (itype[i])
    {
        case ITYPE_LOAD:
        case ITYPE_LOAD_LR:
            load_alloc(cur, i);
            break;
        case ITYPE_STORE:
        case ITYPE_STORE_LR:
            store_alloc(cur, i);
            break;
        case ITYPE_MOVE:
            mov_alloc(cur, i);
            break;
        case ITYPE_ALU:
            alu_alloc(cur, i);
            break;
        case ITYPE_MULDIV:
            multdiv_alloc(cur, i);
            break;
        case ITYPE_SHIFT_VAR:
            shift_alloc(cur, i);
            break;
        case ITYPE_SHIFT_IMM:
            shiftimm_alloc(cur, i);
            break;
        case ITYPE_IMM:
            imm16_alloc(cur, i);
            break;
        case ITYPE_COP0:
            cop0_alloc(cur, i);
            break;
        case ITYPE_COP1:
            cop1_alloc(cur, i);
            break;
        case ITYPE_COP1_MEM:
            c1ls_alloc(cur, i);
            break;
        case ITYPE_FLOAT:
        case ITYPE_FLOAT_CONV:
            fpu_alloc(cur, i, 0);
            break;
        case ITYPE_FLOAT_CMP:
            fpu_alloc(cur, i, 1);
            break;
        case ITYPE_UNIMPL:
            unimpl_alloc(cur, i);
            break;
        // Jumps and other classes not listed receive no registers here; their state passes through
        // unchanged.
        default:
            break;
    }
}

// Applies the ordinary class rules to an instruction in a delay slot, except for those that
// transfer control themselves.
void delayslot_alloc(struct regstat *cur, int i)
{
    switch (itype[i])
    {
        case ITYPE_JUMP_REG:
        case ITYPE_JUMP:
        case ITYPE_BRANCH:
        case ITYPE_BRANCH_REGIMM:
        case ITYPE_BRANCH_FPU:
        case ITYPE_SYSCALL:
        case ITYPE_SPAN:
            DebugMessage(KV64MSG_VERBOSE, "Disabled speculative precompilation");
            // Nothing is allocated for a control transfer in a delay slot; the flag is raised
            // instead and the state stays as it was.
            stop_after_jal = 1;
            break;
        case ITYPE_SHIFT_VAR:
            if (rt1[i])
            {
                shift_alloc(cur, i);
            }
            break;
        default:
            class_alloc(cur, i);
            break;
    }
}
