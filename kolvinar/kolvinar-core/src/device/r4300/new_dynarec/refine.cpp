/* Refinement of the register maps after the allocation pass: culling of mappings no later
 * instruction needs, loop pre-allocation with the cycle-counter fill, caching of the memory
 * pointer over stretches of loads and stores, and operand preloading. The passes only edit
 * regs, branch_regs, regmap_pre and constmap; they emit nothing. */

#include "device/r4300/new_dynarec/dynarec_internal.h"

#include "api/callbacks.h"

#include <initializer_list>

// Edits the register maps of one block in place, so that values stay in host registers where that
// pays and leave them where nothing reads them. cull_registers walks from the last instruction to
// the first, since what an instruction must keep depends on what follows; loop_preallocate,
// cache_pointers and preload_operands walk forward and fill empty slots. A slot holds -1 when
// empty, r for a register's low half and r + 64 for its upper half. A change at instruction i has
// to be repeated in regmap_pre and often regmap_entry of its successor, which past a branch is i +
// 2, with the dirty and constant bits kept in step. The filling passes compare the free slots with
// minimum_free_regs before they take one.
extern int using_tlb;

namespace
{

/* Register numbers 36, 41, 43, 44 and 45: kept in a branch's state for the jump assemblers. */
const uint64_t BRANCH_KEPT = 0x3A1000000000ull;
/* Instruction classes a loop's closing branch may have in its delay slot. */
const uint32_t LOOP_DS_TYPES = 0x3B0777u;

// The mask is 32 bits wide. Callers that clear a bit in a 64-bit dirty mask cast it to uint64_t
// before inverting, or the zero-extended complement would also clear the upper 32 bits.
inline uint32_t hbit(int h)
{
    return 1u << h;
}

inline int is_jump(int i)
{
    const int t = itype[i];
    return t == ITYPE_JUMP_REG || t == ITYPE_JUMP || t == ITYPE_BRANCH ||
           t == ITYPE_BRANCH_REGIMM || t == ITYPE_BRANCH_FPU;
}

inline int is_beq_always(int i)
{
    // The upper half 0x1000 is the MIPS opcode BEQ with both operands r0, which is always equal. A
    // BEQ of some other register with itself is not recognised and counts as conditional.
    return (source[i] >> 16) == 0x1000;
}

inline int has_fallthrough(int i)
{
    // Answers 1 for ordinary instructions too, so it says something about a branch only after
    // is_jump or an equivalent class test.
    return itype[i] != ITYPE_JUMP_REG && itype[i] != ITYPE_JUMP && !is_beq_always(i);
}

inline int ends_flow(int i)
{
    return !has_fallthrough(i);
}

/* J/JAL or JR/JALR that links r31: the instruction after its delay slot is a return point. */
inline int is_call(int i)
{
    return (itype[i] == ITYPE_JUMP_REG || itype[i] == ITYPE_JUMP) && rt1[i] == 31;
}

inline int is_mem(int i)
{
    const int t = itype[i];
    return t == ITYPE_LOAD || t == ITYPE_STORE || t == ITYPE_LOAD_LR || t == ITYPE_STORE_LR ||
           t == ITYPE_COP1_MEM;
}

inline int is_store_check(int i)
{
    // SWC1 (0x39) and SDC1 (0x3D) are tested by opcode because their class also holds the FPU
    // loads.
    return itype[i] == ITYPE_STORE || itype[i] == ITYPE_STORE_LR || opcode[i] == 0x39 ||
           opcode[i] == 0x3D;
}

inline int held(const int8_t map[], int r)
{
    return get_reg(map, r) >= 0;
}

inline const int8_t *own_map(int i)
{
    // The map in force while the delay slot runs, which is why callers compare it with
    // minimum_free_regs[i + 1] and not with the branch's own minimum.
    return ooo[i] ? regs[i].regmap : branch_regs[i].regmap;
}

inline int no_spare(const int8_t map[], int need)
{
    // Equality counts as full, because the caller wants to take one more slot. With need 2, two
    // free slots are refused and three are enough: one is taken and two remain.
    return count_free_regs(map) <= need;
}

inline int bit32(uint64_t mask, int r)
{
    // The mask with 63 lets both halves of a register ask for the same bit: 5 and 69 both read bit
    // 5.
    return (int)((mask >> (r & 63)) & 1);
}

/* The register instruction i's memory access keeps its table in, when it has one. */
int map_reg_of(int i)
{
    if (using_tlb)
    {
        // The range test relies on the load and store classes being numbered in a row. The answer
        // -2 for no table matches neither a mapped value nor the -1 of an empty slot, so callers
        // can compare without a further check.
        return (itype[i] >= ITYPE_LOAD && itype[i] <= ITYPE_STORE_LR) || itype[i] == ITYPE_COP1_MEM
                   ? PREG_TLB
                   : -2;
    }
    return is_store_check(i) ? PREG_INVCODE : -2;
}

/* The temporary of an unaligned or FPU access; the doubleword forms take both its halves. */
int uses_temp(int i, int v)
{
    return (itype[i] == ITYPE_LOAD_LR || itype[i] == ITYPE_STORE_LR ||
            itype[i] == ITYPE_COP1_MEM) &&
           v >= 0 && (v & 63) == PREG_TEMP;
}

/* Host registers whose pre-map value (v) or entry value (e) instruction d reads. */
uint32_t needs_of(int d, int at, const int8_t pre[], const int8_t entry[])
{
    uint32_t nr = 0;
    for (int h = 0; h < HOST_REGS; ++h)
    {
        if (h == EXCLUDE_REG)
        {
            continue;
        }
        const int v = pre[h], e = entry[h];
        // A 64-bit source (us1, us2) claims both halves, a plain source (rs1, rs2) only the low
        // one. With us1 = 5 the slots holding 5 and 69 are both marked; with rs1 = 5 alone, only
        // the slot holding 5.
        if ((v & 63) == us1[d] || (v & 63) == us2[d] || (e & 63) == us1[d] || (e & 63) == us2[d] ||
            v == rs1[d] || v == rs2[d] || e == rs1[d] || e == rs2[d])
        {
            nr |= hbit(h);
        }
        for (int dep : {dep1[d], dep2[d]})
        {
            // An operand that matters only through dep1 or dep2 is claimed while its upper half is
            // still needed. The liveness is read at `at`, which for a delay slot is the branch
            // before it.
            if (dep != 0 && !((unneeded_reg_upper[at] >> dep) & 1) &&
                ((v & 63) == dep || (e & 63) == dep))
            {
                nr |= hbit(h);
            }
        }
        if (is_store_check(d) && (v == PREG_INVCODE || e == PREG_INVCODE))
        {
            nr |= hbit(h);
        }
    }
    return nr;
}

/* Host registers whose value in pre-map `pre` is not expected in any slot of `entry`. */
uint32_t lost_between(const int8_t pre[], const int8_t entry[])
{
    uint32_t m = 0;
    for (int h = 0; h < HOST_REGS; ++h)
    {
        // A value that merely sits in a different host register in `entry` is not lost, so the
        // whole entry map is searched and not just slot h.
        if (h != EXCLUDE_REG && pre[h] >= 0 && !held(entry, pre[h]))
        {
            m |= hbit(h);
        }
    }
    return m;
}

/* A branch's value v stays for its delay slot d. */
int kept_for_delay_slot(int i, int v)
{
    const int d = i + 1;
    const int r = v & 63;
    if (r == rt1[d] || r == rt2[d] || v - 64 == us1[d] || v - 64 == us2[d])
    {
        return 1;
    }
    // When the upper half of the slot's result is mapped, the upper halves it is computed from
    // must stay as well. Both maps are asked, since the result may be mapped in just one of them.
    if ((held(regs[i].regmap, rt1[d] | 64) || held(branch_regs[i].regmap, rt1[d] | 64)) &&
        (v - 64 == dep1[d] || v - 64 == dep2[d]))
    {
        return 1;
    }
    if (v == rs1[d] || v == rs2[d] || uses_temp(d, v) || v == map_reg_of(d))
    {
        return 1;
    }
    // The range test comes first because upper halves run past 63, and a shift by that much is
    // undefined for a 64-bit mask.
    return v >= 0 && v < 46 && ((BRANCH_KEPT >> v) & 1);
}

/* Instruction i (not a branch) keeps value v. */
int kept_by_instruction(int i, int v)
{
    const int r = v & 63;
    if (r == rt1[i] || r == rt2[i] || v - 64 == us1[i] || v - 64 == us2[i])
    {
        return 1;
    }
    if (held(regs[i].regmap, rt1[i] | 64) && (v - 64 == dep1[i] || v - 64 == dep2[i]))
    {
        return 1;
    }
    if (v == rs1[i] || v == rs2[i] || uses_temp(i, v) || v == map_reg_of(i))
    {
        return 1;
    }
    // The cycle counter is matched by its full value here, and only for ITYPE_SPAN;
    // used_by_instruction already protects it for the callers that ask both.
    return v == PREG_CYCLES && itype[i] == ITYPE_SPAN;
}

/* Value v belongs to instruction i itself (or is the cycle counter). */
int used_by_instruction(int i, int v)
{
    const int r = v & 63;
    // Masking with 63 makes the upper half of an operand count as used along with the low half. An
    // empty slot becomes 63.
    return r == rs1[i] || r == rs2[i] || r == rt1[i] || r == rt2[i] || r == 41 || r == PREG_CYCLES;
}

// Drops what host register h holds at branch i unless the branch or its delay slot uses it. The
// maps before and after the slot are judged separately, so h can be emptied in one and stay filled
// in the other.
void drop_branch_mappings(int i, int h)
{
    const int v = regs[i].regmap[h];
    // A likely branch skips its delay slot when not taken, so the slot's needs do not hold a value
    // in this map. They are still honoured in branch_regs below.
    if (!used_by_instruction(i, v) && (likely[i] || !kept_for_delay_slot(i, v)))
    {
        regs[i].regmap[h] = -1;
        regs[i].isconst &= ~hbit(h);
        // The path that falls through a likely branch continues from regs[i], so its successor's
        // pre-map must lose the value here. For an ordinary branch it continues from branch_regs,
        // and the second half of the method does this.
        if (likely[i] && i < slen - 2)
        {
            regmap_pre[i + 2][h] = -1;
            regs[i + 2].wasconst &= ~hbit(h);
        }
    }
    const int w = branch_regs[i].regmap[h];
    if (!used_by_instruction(i, w) && !kept_for_delay_slot(i, w))
    {
        branch_regs[i].regmap[h] = -1;
        branch_regs[i].regmap_entry[h] = -1;
        if (has_fallthrough(i) && !likely[i] && i < slen - 2)
        {
            regmap_pre[i + 2][h] = -1;
            regs[i + 2].wasconst &= ~hbit(h);
        }
    }
}

// Empties host register h at a non-branch instruction unless the instruction uses the value. The
// successor's pre-map is emptied too, or it would still expect a value that is gone.
void drop_mapping(int i, int h)
{
    const int v = regs[i].regmap[h];
    if (used_by_instruction(i, v) || kept_by_instruction(i, v))
    {
        return;
    }
    // After a delay slot the pre-map at i + 1 belongs to the branch at i - 1, and
    // drop_branch_mappings edits it from there.
    if (i < slen - 1 && !is_ds[i])
    {
        // Only a report: the mapping is dropped either way. An upper half that differs is not
        // reported when the register was known to be 32 bits wide.
        if (regmap_pre[i + 1][h] != v && (v < 64 || !bit32(regs[i].was32, v)))
        {
            DebugMessage(KV64MSG_VERBOSE, "fail: %x (%d %d!=%d)", start + (uint32_t)i * 4, h,
                         regmap_pre[i + 1][h], v);
        }
        regmap_pre[i + 1][h] = -1;
        // cull_registers leaves a cycle counter in the entry map when it handles i + 1. It is
        // removed here, once the instruction before really gives the counter up.
        if (regs[i + 1].regmap_entry[h] == PREG_CYCLES)
        {
            regs[i + 1].regmap_entry[h] = -1;
        }
        regs[i + 1].wasconst &= ~hbit(h);
    }
    regs[i].regmap[h] = -1;
    regs[i].isconst &= ~hbit(h);
}

/* The value of `entry` (a pre-map or entry value) that instruction i - 1 wrote and that is still
   needed at i. */
int written_just_before(int i, int r)
{
    // Values 1 to 63 are looked up in the low-half liveness and those above 64 in the upper-half
    // one: 69 tests bit 5 of unneeded_reg_upper. 0, 64 and -1 are never needed. Reading i - 1
    // requires i > 0, which the caller checks.
    const int needed = (r > 0 && r < 64 && !((unneeded_reg[i] >> r) & 1)) ||
                       (r > 64 && !((unneeded_reg_upper[i] >> (r & 63)) & 1));
    return needed && ((r & 63) == rt1[i - 1] || (r & 63) == rt2[i - 1]);
}

/* Settings of the loop pass on one instruction m for value r in host register h. */
void hold_clean(struct regstat *st, int h, int r)
{
    st->regmap_entry[h] = st->regmap[h] = (int8_t)r;
    // The value was not changed under this mapping, so it needs no write-back. wasdirty is left to
    // the caller, which clears it at the successor.
    st->dirty &= ~(uint64_t)hbit(h);
    st->wasconst &= ~hbit(h);
    st->isconst &= ~hbit(h);
}

// Puts the counter in its host register at m and hands it on to m + 1 as dirty. It writes to m +
// 1, so m must lie before the end of the block.
void set_cycles(int m)
{
    regs[m].regmap_entry[HOST_CCREG] = regs[m].regmap[HOST_CCREG] = PREG_CYCLES;
    regmap_pre[m + 1][HOST_CCREG] = PREG_CYCLES;
    regs[m + 1].wasdirty |= hbit(HOST_CCREG);
    regs[m].dirty |= hbit(HOST_CCREG);
    regs[m].wasconst &= ~hbit(HOST_CCREG);
    regs[m].isconst &= ~hbit(HOST_CCREG);
}

/* The cycle counter stays in host register 6 over a gap that starts at branch target i. */
void fill_cycles(int i, const int8_t f_regmap[])
{
    int j = i;
    int given_up = 0;
    // Looks forward for the next instruction that has something in the counter's register. Meeting
    // one without a spare slot abandons the forward fill, and the last instruction ends the
    // search.
    while (regs[j].regmap[HOST_CCREG] == -1)
    {
        if (no_spare(regs[j].regmap, minimum_free_regs[j]))
        {
            given_up = 1;
            break;
        }
        ++j;
        if (j >= slen - 1)
        {
            break;
        }
    }
    // The gap is filled only if the counter is what stands at its end. With a target at 4 and the
    // counter next mapped at 7, instructions 4, 5 and 6 receive it and 7 expects it on entry. If j
    // is i, just the entry is set.
    if (!given_up && regs[j].regmap[HOST_CCREG] == PREG_CYCLES)
    {
        for (int m = i; m < j; ++m)
        {
            set_cycles(m);
        }
        regs[j].regmap_entry[HOST_CCREG] = PREG_CYCLES;
    }
    // The same gap is then closed backward from the target, provided the counter was last seen in
    // this register. Nothing is written unless the walk ends at an instruction that holds it.
    if (j > i && f_regmap[HOST_CCREG] == PREG_CYCLES)
    {
        int k = i;
        while (k > 0 && regs[k - 1].regmap[HOST_CCREG] == -1)
        {
            if (no_spare(regs[k - 1].regmap, minimum_free_regs[k - 1]))
            {
                return;
            }
            --k;
        }
        if (k > 0 && regs[k - 1].regmap[HOST_CCREG] == PREG_CYCLES)
        {
            for (int m = k; m <= i; ++m)
            {
                set_cycles(m);
            }
        }
    }
}

// Updates the record of what each host register held last. An empty slot changes nothing, so a
// value remains on record after its mapping ends, and that is what lets the loop pass bring it
// back.
void refresh(int8_t f_regmap[], int h, const int8_t m[], uint64_t d, int at_loop)
{
    const int v = m[h];
    if (v > 64)
    {
        // An upper half is recorded only while clean. A dirty one leaves the old record alone in
        // straight code but erases it at a loop's branch.
        if (!((d >> h) & 1))
        {
            f_regmap[h] = (int8_t)v;
        }
        else if (at_loop)
        {
            f_regmap[h] = -1;
        }
    }
    else if (v >= 0 && v != f_regmap[h])
    {
        // A low half is recorded in one place only. If it moved from register 2 to register 5, the
        // record for 2 is erased before 5 gets it.
        for (int k = 0; k < HOST_REGS; ++k)
        {
            if (f_regmap[k] == v)
            {
                f_regmap[k] = -1;
            }
        }
        f_regmap[h] = (int8_t)v;
    }
}

// Gives the index of the loop head when branch i jumps back inside the block, or -1 when the loop
// is unsuitable. It reads itype[i + 1], so i must not be the last instruction.
int loop_target(int i)
{
    // The target must lie strictly before the branch; a branch to itself is not treated as a loop.
    if (!(ba[i] >= start && ba[i] < start + 4u * (uint32_t)i))
    {
        return -1;
    }
    if (!((LOOP_DS_TYPES >> itype[i + 1]) & 1) || itype[i + 1] > 21)
    {
        return -1;
    }
    const int t = (int)((ba[i] - start) >> 2);
    // The head may not be instruction 0, a delay slot or the return point of a call. The index
    // comes from the byte distance: a target 0x20 past start gives 8. Testing t < 1 first keeps t
    // - 1 inside the arrays.
    if (t < 1 || is_jump(t - 1) || (t > 1 && is_call(t - 2)))
    {
        return -1;
    }
    return t;
}

/* Scans the loop body t..i for the first instruction that holds r in host register h; -1 when h
   cannot keep r over the whole stretch. */
int scan_loop(int t, int i, int h, int r)
{
    for (int j = t; j <= i; ++j)
    {
        // The loop would carry a value nobody reads. Numbers above 33 skip this test.
        if (r <= 33 && ((unneeded_reg[j] >> r) & 1))
        {
            return -1;
        }
        // An upper half is worth holding only while its low half is mapped on entry and in the
        // instruction, and while the register is not known to be 32 bits wide.
        if (r > 63 && (((unneeded_reg_upper[j] >> (r - 64)) & 1) || !held(regs[j].regmap, r - 64) ||
                       !held(regs[j].regmap_entry, r - 64) || bit32(regs[j].is32, r - 64)))
        {
            return -1;
        }
        if (regs[j].regmap[h] == r)
        {
            // Of the numbers above 33, those whose low six bits are 40 or more are refused. So 41
            // is rejected, while 69, the upper half of 5, passes because 69 & 63 is 5.
            return (r > 33 && (r & 63) >= 40) ? -1 : j;
        }
        // Up to the first holder, h must be empty, r may not sit elsewhere, its 32-bit state may
        // not change, and control must be able to run on. Reaching the closing branch without a
        // holder also fails.
        if (j == i || regs[j].regmap[h] >= 0 || held(regs[j].regmap, r) ||
            bit32(regs[j].is32, r) != bit32(regs[j + 1].is32, r) || itype[j] == ITYPE_JUMP_REG ||
            itype[j] == ITYPE_JUMP || (is_jump(j) && is_beq_always(j)))
        {
            return -1;
        }
        if (is_jump(j) &&
            (no_spare(own_map(j), minimum_free_regs[j + 1]) || held(branch_regs[j].regmap, r)))
        {
            return -1;
        }
        if (no_spare(regs[j].regmap, minimum_free_regs[j]))
        {
            return -1;
        }
        if (r > 63 && (bit32(regs[j].is32, r - 64) || !held(regs[j].regmap, r - 64)))
        {
            return -1;
        }
    }
    return -1;
}

/* A loop value the branch i does not hold is carried up to it from where it was last held.
   Answers 0 when it cannot be. */
int carry_to_branch(int i, int h, int r)
{
    if (i + 2 >= slen)
    {
        return 0;
    }
    // If the fall-through path already maps r, carrying it would give it a second place there. An
    // upper half also needs its low half in both maps of the branch.
    if (held(regs[i + 2].regmap, r) ||
        (r > 63 && (!held(regs[i].regmap, r - 64) || !held(branch_regs[i].regmap, r - 64))))
    {
        return 0;
    }
    int k = i;
    // Walks back over the instructions where h is empty. Delay slots, return points, a second copy
    // of r or a lack of spare slots end the attempt.
    while (k > 1 && regs[k - 1].regmap[h] == -1)
    {
        if (held(regs[k - 1].regmap, r) || no_spare(regs[k - 1].regmap, minimum_free_regs[k - 1]) ||
            is_jump(k - 2) || (k > 2 && is_call(k - 3)) ||
            (r > 63 && (!held(regs[k - 1].regmap, r - 64) || bit32(regs[k - 1].is32, r - 64))))
        {
            return 0;
        }
        --k;
    }
    // The run must begin right after an instruction that holds r in h, with the pre-map agreeing.
    // These are the last tests before anything is written, so an answer of 0 leaves the maps
    // untouched.
    if (bit32(regs[k].is32, r) != bit32(regs[i + 2].was32, r) || regs[k - 1].regmap[h] != r ||
        regmap_pre[k][h] != r)
    {
        return 0;
    }
    for (int m = k; m < i; ++m)
    {
        // Copies the dirty bit forward one step at a time, since regs[m - 1] was updated in the
        // previous turn. If 4 holds r dirty and the branch is 8, then 5, 6, 7 and 8 all become
        // dirty; marking them clean would lose the write-back.
        const uint64_t d = regs[m - 1].dirty & hbit(h);
        regs[m].regmap_entry[h] = regs[m].regmap[h] = (int8_t)r;
        regmap_pre[m + 1][h] = (int8_t)r;
        regs[m].wasdirty = (regs[m].wasdirty & ~(uint64_t)hbit(h)) | d;
        regs[m].dirty = (regs[m].dirty & ~(uint64_t)hbit(h)) | d;
        regs[m].wasconst &= ~hbit(h);
        regs[m].isconst &= ~hbit(h);
    }
    const uint64_t d = regs[i - 1].dirty & hbit(h);
    for (struct regstat *st : {&regs[i], &branch_regs[i]})
    {
        st->regmap_entry[h] = st->regmap[h] = (int8_t)r;
        st->wasdirty = (st->wasdirty & ~(uint64_t)hbit(h)) | d;
        st->dirty = (st->dirty & ~(uint64_t)hbit(h)) | d;
        st->wasconst &= ~hbit(h);
        st->isconst &= ~hbit(h);
    }
    if (has_fallthrough(i))
    {
        regmap_pre[i + 2][h] = (int8_t)r;
        regs[i + 2].wasdirty = (regs[i + 2].wasdirty & ~(uint64_t)hbit(h)) | d;
    }
    return 1;
}

// Makes the loop head t expect the values its closing branch i already has in registers, so a
// later turn need not load them again. Each host register is decided separately, and one that
// fails a test is passed over.
void preallocate_loop(int i, int t, int8_t f_regmap[])
{
    for (int h = 0; h < HOST_REGS; ++h)
    {
        if (h == EXCLUDE_REG)
        {
            continue;
        }
        refresh(f_regmap, h, regs[i].regmap, regs[i].dirty, 1);
        refresh(f_regmap, h, branch_regs[i].regmap, branch_regs[i].dirty, 1);
        // Without a spare slot in the delay slot, a remembered value cannot be added to the
        // branch. The record is cut down to what the branch map holds.
        if (no_spare(own_map(i), minimum_free_regs[i + 1]))
        {
            f_regmap[h] = branch_regs[i].regmap[h];
        }
        const int r = f_regmap[h];
        if (r <= 0)
        {
            continue;
        }
        // Unless h already holds r at the head, its entry slot must be empty, and r may not arrive
        // in some other host register.
        if (regs[t].regmap[h] != r && (regs[t].regmap_entry[h] >= 0 || held(regmap_pre[t], r)))
        {
            continue;
        }
        const int j = scan_loop(t, i, h, r);
        if (j < 0)
        {
            continue;
        }
        // A value neither branch map holds must first be carried up to the branch, or the next
        // turn would not find it. This has to succeed before the body is changed below.
        if (regs[i].regmap[h] == -1 && branch_regs[i].regmap[h] == -1 && !carry_to_branch(i, h, r))
        {
            continue;
        }
        // Fills from the head up to the first holder j, which needs just its entry set. With t = 3
        // and j = 6, instructions 3, 4 and 5 get r; with j = t the loop does nothing.
        for (int m = t; m < j; ++m)
        {
            hold_clean(&regs[m], h, r);
            if (is_jump(m))
            {
                hold_clean(&branch_regs[m], h, r);
                if (has_fallthrough(m) && m + 2 < slen)
                {
                    regmap_pre[m + 2][h] = (int8_t)r;
                    regs[m + 2].wasdirty &= ~(uint64_t)hbit(h);
                }
            }
            else
            {
                regmap_pre[m + 1][h] = (int8_t)r;
                regs[m + 1].wasdirty &= ~(uint64_t)hbit(h);
            }
        }
        regs[j].regmap_entry[h] = (int8_t)r;
    }
}

inline int addr_reg_of(int i)
{
    // Neighbouring instructions get different numbers by parity, so an address prepared at i for i
    // + 1 cannot be taken for the one i uses itself.
    return PREG_ADDRGEN + (i & 1);
}

} // namespace

// Works out backward which host registers must survive at each instruction, stores the set in
// needed_reg and empties the rest. At i the successors further down are already culled, so their
// maps show what they really want.
void cull_registers(void)
{
    uint32_t nr = 0;
    for (int i = slen - 1; i >= 0; --i)
    {
        if (is_jump(i))
        {
            // At a branch the set starts afresh from its successors. From a target inside the
            // block come the registers whose entry value is the same at both ends; a different
            // value would have to be loaded anyway.
            nr = 0;
            if (ba[i] >= start && ba[i] < start + (uint32_t)slen * 4)
            {
                const int t = (int)((ba[i] - start) >> 2);
                for (int h = 0; h < HOST_REGS; ++h)
                {
                    if (regs[i].regmap_entry[h] != -1 &&
                        regs[i].regmap_entry[h] == regs[t].regmap_entry[h])
                    {
                        nr |= hbit(h);
                    }
                }
            }
            if (has_fallthrough(i) && i < slen - 2)
            {
                /* What the fall-through path drops limits only its own needs: a value the taken
                   path expects stays, or every turn of a loop would write it back and load it. */
                nr |=
                    needed_reg[i + 2] & ~lost_between(regmap_pre[i + 2], regs[i + 2].regmap_entry);
            }
            // The delay slot overwrites these registers, so their old values are not needed. A
            // likely branch skips the slot when not taken, and the old value can still be read
            // there.
            if (!likely[i])
            {
                for (int h = 0; h < HOST_REGS; ++h)
                {
                    const int v = regs[i].regmap[h] & 63;
                    if ((rt1[i + 1] != 0 && v == rt1[i + 1]) ||
                        (rt2[i + 1] != 0 && v == rt2[i + 1]))
                    {
                        nr &= ~hbit(h);
                    }
                }
            }
            // The slot's sources are added after its results were removed. In the other order, an
            // instruction that reads and writes the same register would lose its input.
            nr |= needs_of(i + 1, i, regmap_pre[i], regs[i].regmap_entry);
        }
        else if (itype[i] == ITYPE_SYSCALL ||
                 (itype[i] == ITYPE_COP0 && (source[i] & 0x3F) == 0x18))
        {
            // Nothing that follows SYSCALL or ERET (COP0 with low bits 0x18) passes a demand back
            // through it.
            nr = 0;
        }
        else if (i < slen - 1)
        {
            nr &= ~lost_between(regmap_pre[i + 1], regs[i + 1].regmap_entry);
            for (int h = 0; h < HOST_REGS; ++h)
            {
                const int v = regs[i].regmap[h];
                // A demand passes through i only if the same value is in h before, during and
                // after it. Otherwise the register's earlier content is of no use to the
                // successor.
                if (v != regmap_pre[i][h] || v != regmap_pre[i + 1][h] || v < 0)
                {
                    nr &= ~hbit(h);
                }
            }
        }
        for (int h = 0; h < HOST_REGS; ++h)
        {
            const int v = regs[i].regmap[h];
            if ((rt1[i] != 0 && (v & 63) == rt1[i]) || (rt2[i] != 0 && (v & 63) == rt2[i]) ||
                (v >= 0 && (v & 63) == PREG_TEMP))
            {
                nr &= ~hbit(h);
            }
        }
        nr |= needs_of(i, i, regmap_pre[i], regs[i].regmap_entry);
        // A dirty result of the previous instruction that is still needed keeps its register here.
        // A branch target is left out, because it can be entered without running i - 1.
        if (i > 0 && !bt[i])
        {
            for (int h = 0; h < HOST_REGS; ++h)
            {
                if (h != EXCLUDE_REG && ((regs[i].wasdirty >> h) & 1) &&
                    (written_just_before(i, regmap_pre[i][h]) ||
                     written_just_before(i, regs[i].regmap_entry[h])))
                {
                    nr |= hbit(h);
                }
            }
        }
        if ((i == 0 || bt[i] || itype[i] == ITYPE_BRANCH || itype[i] == ITYPE_BRANCH_FPU ||
             itype[i] == ITYPE_SPAN) &&
            (regmap_pre[i][HOST_CCREG] == PREG_CYCLES ||
             regs[i].regmap_entry[HOST_CCREG] == PREG_CYCLES))
        {
            nr |= hbit(HOST_CCREG);
        }
        needed_reg[i] = nr;
        for (int h = 0; h < HOST_REGS; ++h)
        {
            if (h == EXCLUDE_REG || (nr & hbit(h)))
            {
                continue;
            }
            /* A dirty value that stays where it is costs nothing here; dropped, it would be
               written back at this instruction, on every turn of a loop that no longer reads
               it, where the allocation writes it back only where it is still needed. */
            if (((regs[i].wasdirty >> h) & 1) && ((regs[i].dirty >> h) & 1) &&
                regmap_pre[i][h] == regs[i].regmap[h] &&
                regs[i].regmap_entry[h] == regs[i].regmap[h])
            {
                continue;
            }
            // The cycle counter's entry stays until drop_mapping handles the instruction before.
            if (regs[i].regmap_entry[h] != PREG_CYCLES)
            {
                regs[i].regmap_entry[h] = -1;
            }
            // Instruction 0 loses only its entry mapping; its own map is left as allocated.
            if (i == 0)
            {
                continue;
            }
            if (is_jump(i))
            {
                drop_branch_mappings(i, h);
            }
            else
            {
                drop_mapping(i, h);
            }
        }
    }
}

// Runs through the block with a record of the last value in each host register, and at each
// backward branch tries to keep those values over the loop. The record is not cleared between
// loops.
void loop_preallocate(void)
{
    int8_t f_regmap[HOST_REGS];
    clear_all_regs(f_regmap);
    for (int i = 0; i < slen - 1; ++i)
    {
        if (itype[i] == ITYPE_JUMP || itype[i] == ITYPE_BRANCH || itype[i] == ITYPE_BRANCH_REGIMM ||
            itype[i] == ITYPE_BRANCH_FPU)
        {
            const int t = loop_target(i);
            if (t >= 0)
            {
                preallocate_loop(i, t, f_regmap);
            }
            continue;
        }
        for (int h = 0; h < HOST_REGS; ++h)
        {
            if (h != EXCLUDE_REG)
            {
                refresh(f_regmap, h, regs[i].regmap, regs[i].dirty, 0);
            }
        }
        if (bt[i])
        {
            fill_cycles(i, f_regmap);
        }
        // After an instruction of another class, older values are no longer trusted to be
        // recoverable: the record becomes exactly the current map, empty slots included.
        if (itype[i] > 21 || !((LOOP_DS_TYPES >> itype[i]) & 1))
        {
            for (int h = 0; h < HOST_REGS; ++h)
            {
                f_regmap[h] = regs[i].regmap[h];
            }
        }
    }
}

// Finds stretches where one host register stays empty across several memory accesses and gives it
// the pointer for the whole stretch. Registers are scored from each access onward, and the best
// one is filled if it scores at least 2.
void cache_pointers(void)
{
    const int reg = using_tlb ? PREG_MEMMAP : PREG_RAMOFS;
    int score[HOST_REGS] = {0};
    int earliest[HOST_REGS] = {0};
    int loop_start[HOST_REGS];
    int end[HOST_REGS] = {0};
    auto reset = [&](int h, int x)
    {
        // earliest is the first instruction from which h has been free without a break, and a loop
        // may pull the stretch back no further than that. MAXBLOCK means no loop has been found
        // yet.
        score[h] = 0;
        earliest[h] = x;
        loop_start[h] = MAXBLOCK;
    };
    auto reset_all = [&](int x)
    {
        for (int h = 0; h < HOST_REGS; ++h)
        {
            reset(h, x);
        }
    };
    reset_all(0);
    int i = 0;
    while (i < slen - 1)
    {
        if (no_spare(regs[i].regmap, minimum_free_regs[i]))
        {
            reset_all(i + 1);
        }
        if (is_jump(i) && no_spare(own_map(i), minimum_free_regs[i + 1]))
        {
            reset_all(i + 1);
        }
        for (int h = 0; h < HOST_REGS; ++h)
        {
            if (regs[i].regmap[h] >= 0)
            {
                reset(h, i + 1);
            }
            if (is_jump(i) && branch_regs[i].regmap[h] >= 0)
            {
                // A register the branch holds in branch_regs is busy through the delay slot, so a
                // stretch can start at i + 2 at the earliest.
                reset(h, i + 2);
            }
        }
        if (is_jump(i) && ends_flow(i))
        {
            reset_all(i + 2);
            i += 2;
            continue;
        }
        if (!is_mem(i))
        {
            ++i;
            continue;
        }
        for (int h = 0; h < HOST_REGS; ++h)
        {
            if (h == EXCLUDE_REG)
            {
                continue;
            }
            // Starts the range empty, one before i, until something is counted.
            end[h] = i - 1;
            for (int j = i; j < slen - 1 && regs[j].regmap[h] < 0; ++j)
            {
                if (is_jump(j))
                {
                    if (branch_regs[j].regmap[h] >= 0 ||
                        no_spare(own_map(j), minimum_free_regs[j + 1]))
                    {
                        break;
                    }
                    // The unsigned difference also rejects targets before the block: one word
                    // before start gives 0x3FFFFFFF, which fails t < j.
                    const uint32_t t = (ba[j] - start) >> 2;
                    // A backward branch inside the free range counts as a further use and extends
                    // the stretch to its target, so the pointer can be kept from one turn to the
                    // next.
                    if (t < (uint32_t)j && (int)t >= earliest[h] && t >= 1 &&
                        (t == 1 || !is_call((int)t - 2)))
                    {
                        if ((int)t < loop_start[h])
                        {
                            loop_start[h] = (int)t;
                        }
                        ++score[h];
                        end[h] = j;
                    }
                    else if (t < (uint32_t)j && (int)t < earliest[h] && regs[t].regmap[h] == reg)
                    {
                        ++score[h];
                        end[h] = j;
                    }
                    // For a jump that ends the scan below, this is where its delay slot's access
                    // gets counted, since the scan never reaches j + 1.
                    if (is_mem(j + 1))
                    {
                        ++score[h];
                        end[h] = j;
                    }
                    if (itype[j] == ITYPE_JUMP_REG || itype[j] == ITYPE_JUMP)
                    {
                        break;
                    }
                }
                else if (no_spare(regs[j].regmap, minimum_free_regs[j]))
                {
                    break;
                }
                if (is_jump(j) && is_beq_always(j))
                {
                    break;
                }
                if (is_mem(j))
                {
                    ++score[h];
                    end[h] = j;
                }
            }
        }
        int best = 0;
        for (int h : {1, 2, 3, 5, 6, 7})
        {
            // The comparison is strict, so a tie goes to the register tried first.
            if (score[h] > score[best])
            {
                best = h;
            }
        }
        if (score[best] <= 1)
        {
            ++i;
            continue;
        }
        if (i < loop_start[best])
        {
            loop_start[best] = i;
        }
        const int from = loop_start[best];
        int j = from;
        for (; j <= end[best] && j < slen; ++j)
        {
            regs[j].regmap[best] = (int8_t)reg;
            // The first instruction is where the pointer gets into the register, so it is not
            // expected on entry there. The back branch of a loop to that instruction sets the
            // entry further down.
            if (j > from)
            {
                regs[j].regmap_entry[best] = (int8_t)reg;
            }
            // The pointer has no guest register to be written back to, so the slot is marked clean
            // and not constant.
            regs[j].dirty &= ~(uint64_t)hbit(best);
            regs[j].wasconst &= ~hbit(best);
            regs[j].isconst &= ~hbit(best);
            if (is_jump(j))
            {
                struct regstat *b = &branch_regs[j];
                b->regmap[best] = (int8_t)reg;
                b->wasdirty &= ~(uint64_t)hbit(best);
                b->dirty &= ~(uint64_t)hbit(best);
                b->wasconst &= ~hbit(best);
                b->isconst &= ~hbit(best);
                if (has_fallthrough(j) && j + 2 < slen)
                {
                    regmap_pre[j + 2][best] = (int8_t)reg;
                    regs[j + 2].wasdirty &= ~(uint64_t)hbit(best);
                }
                const uint32_t t = (ba[j] - start) >> 2;
                if ((int)t == from && (t == 1 || (t > 1 && !is_call((int)t - 2))))
                {
                    regs[t].regmap_entry[best] = (int8_t)reg;
                }
            }
            else if ((j == 0 || !is_jump(j - 1)) && j + 1 < slen)
            {
                regmap_pre[j + 1][best] = (int8_t)reg;
                regs[j + 1].wasdirty &= ~(uint64_t)hbit(best);
            }
        }
        // j is one past the last filled instruction. If that was a branch at 9, j is 10, the delay
        // slot, and the search resumes at 11. The next line makes sure that i advances even so.
        const int next = (j > 0 && is_jump(j - 1)) ? j + 1 : j;
        i = next > i ? next : i + 1;
        reset_all(i);
    }
}

// Fetches operands of instruction i + 1 one instruction early when i leaves a register free. It
// changes maps only, and each load is meant for the register where i + 1 expects the value.
void preload_operands(void)
{
    for (int i = 0; i < slen - 1; ++i)
    {
        // A branch target can be reached without running i, so nothing may be loaded for it there.
        // A delay slot is skipped because its successor depends on the branch.
        if ((i > 0 && is_jump(i - 1)) || bt[i + 1])
        {
            continue;
        }
        const int t = itype[i];
        if (!(t == ITYPE_MOVE || t == ITYPE_ALU || t == ITYPE_SHIFT_IMM || t == ITYPE_IMM ||
              t == ITYPE_LOAD || (t == ITYPE_COP1 && opcode2[i] <= 2)))
        {
            continue;
        }
        const int n1 = i + 1;
        // The budget of slots above the minimum i needs. With 4 free and a minimum of 2, two early
        // loads fit.
        int free_regs = count_free_regs(regs[i].regmap) - minimum_free_regs[i];
        auto can_load = [&](int h)
        { return regs[i].regmap[h] < 0 && regs[n1].regmap_entry[h] < 0 && free_regs > 0; };
        auto load_early = [&](int v, int h)
        {
            if (!can_load(h))
            {
                return;
            }
            // The three maps must change together. If one were left behind, i + 1 would see the
            // value as missing and load it again.
            regs[i].regmap[h] = regs[n1].regmap_entry[h] = regmap_pre[n1][h] = (int8_t)v;
            // A value that is constant at i + 1 is constant here too, so its bit and its number
            // are copied along.
            regs[i].isconst = (regs[i].isconst & ~hbit(h)) | (regs[n1].isconst & hbit(h));
            constmap[i][h] = constmap[n1][h];
            regs[n1].wasdirty &= ~(uint64_t)hbit(h);
            regs[i].dirty &= ~(uint64_t)hbit(h);
            --free_regs;
        };
        for (int r : {rs1[n1], rs2[n1]})
        {
            const int h = r != 0 ? get_reg(regs[n1].regmap, r) : -1;
            if (h >= 0)
            {
                load_early(r, h);
            }
        }
        // The base has no register of its own, so it is loaded into the one the result will take.
        if (lt1[n1] && !held(regs[n1].regmap, rs1[n1]))
        {
            const int h = get_reg(regs[n1].regmap, rt1[n1]);
            if (h >= 0)
            {
                load_early(rs1[n1], h);
            }
        }
        const int nt = itype[n1];
        if ((nt == ITYPE_LOAD || nt == ITYPE_STORE || nt == ITYPE_STORE_LR || opcode[n1] == 0x39 ||
             opcode[n1] == 0x3D) &&
            !held(regs[n1].regmap, rs1[n1]))
        {
            // Asks for a slot that is empty in both maps. It is named as the address register of i
            // + 1, and the base is loaded there first. Failing that, an empty slot of i + 1 alone
            // is tried, and load_early checks it against i.
            int h = get_reg2(regs[i].regmap, regs[n1].regmap, -1);
            if (h >= 0)
            {
                regs[n1].regmap[h] = (int8_t)addr_reg_of(n1);
                regs[n1].isconst &= ~hbit(h);
            }
            else
            {
                h = get_reg(regs[n1].regmap, -1);
            }
            if (h >= 0)
            {
                load_early(rs1[n1], h);
            }
        }
        if ((nt == ITYPE_LOAD_LR || opcode[n1] == 0x31 || opcode[n1] == 0x35) &&
            !held(regs[n1].regmap, rs1[n1]))
        {
            const int h = get_reg(regs[n1].regmap, PREG_TEMP);
            if (h >= 0)
            {
                if (can_load(h))
                {
                    load_early(rs1[n1], h);
                }
                else
                {
                    // The temporary's register is busy at i, so the temporary moves to one that is
                    // empty in both maps, and the base is loaded there. The pre-map at i + 2 has
                    // to follow, or it would look for the temporary in the old place.
                    const int n = get_reg2(regs[i].regmap, regs[n1].regmap, -1);
                    if (n >= 0 && free_regs > 0)
                    {
                        const int n2 = i + 2;
                        regs[n1].regmap[h] = -1;
                        regs[n1].regmap[n] = PREG_TEMP;
                        if (n2 < slen)
                        {
                            regmap_pre[n2][h] = -1;
                            regmap_pre[n2][n] = PREG_TEMP;
                            regs[n2].wasdirty &= ~(uint64_t)hbit(n);
                        }
                        regs[i].regmap[n] = regs[n1].regmap_entry[n] = regmap_pre[n1][n] =
                            (int8_t)rs1[n1];
                        regs[i].isconst &= ~hbit(n);
                        regs[n1].isconst &= ~hbit(n);
                        regs[i].dirty &= ~(uint64_t)hbit(n);
                        regs[n1].wasdirty &= ~(uint64_t)hbit(n);
                        regs[n1].dirty &= ~(uint64_t)hbit(n);
                        --free_regs;
                    }
                }
            }
        }
        if (nt == ITYPE_LOAD || nt == ITYPE_LOAD_LR || nt == ITYPE_STORE || nt == ITYPE_STORE_LR)
        {
            int h;
            if (nt == ITYPE_LOAD_LR)
            {
                h = get_reg(regs[n1].regmap, PREG_TEMP);
            }
            else
            {
                h = get_reg(regs[n1].regmap, addr_reg_of(n1));
                if (h < 0)
                {
                    h = get_reg(regs[n1].regmap, -1);
                }
            }
            const int s = get_reg(regs[n1].regmap, rs1[n1]);
            // With a base known to be constant on entry to i + 1, the address itself can be
            // prepared at i. Being the last use of the budget in this turn, it does not count
            // free_regs down.
            if (h >= 0 && regs[i].regmap[h] < 0 && free_regs > 0 && s >= 0 &&
                ((regs[n1].wasconst >> s) & 1))
            {
                regs[i].regmap[h] = regmap_pre[n1][h] = regs[n1].regmap_entry[h] =
                    (int8_t)addr_reg_of(n1);
                regs[i].isconst &= ~hbit(h);
                regs[i].dirty &= ~(uint64_t)hbit(h);
                regs[n1].wasdirty &= ~(uint64_t)hbit(h);
            }
        }
    }
}
