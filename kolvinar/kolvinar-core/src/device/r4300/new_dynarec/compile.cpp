/* The block compiler's driver: the passes in order, the assembly walk, the stubs and links, the
   registration of the block's entry points, its source copy, the wrap of the cache, the write
   protection of its pages and the expiry of the code ahead of the output pointer. */

#include "device/r4300/new_dynarec/dynarec_internal.h"

#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "device/r4300/new_dynarec/x64/assem_x64.h"
#include "device/rdram/rdram.h"

namespace
{

// A map entry is a host offset shifted right by two. Bit 62 falls out when the entry is shifted
// back, so it can mark a page without disturbing the address.
const intptr_t TRAP_BIT = (intptr_t)1 << 62;
/* An upper bound of one dirty-check stub: the entry load, the call, the register loads and the
   jump into the block. */
const intptr_t DIRTY_STUB_BYTES = 160;

// The source copy of the block being registered. compile_once allocates it, register_entries hands
// it to the list entries, and it is NULL again once the block is finished.
uint32_t *copy;
// Counts the jump_dirty entries that refer to the copy. The number is stored in the word behind
// the copied instructions, copy[slen].
uint32_t dirty_entry_count;

inline uint64_t bit(int r)
{
    // The mask lets the number of an upper half select the bit of its register: 69 and 5 both give
    // bit 5.
    return 1ull << (r & 63);
}

inline int is_branch(int t)
{
    return t == ITYPE_JUMP_REG || t == ITYPE_JUMP || t == ITYPE_BRANCH ||
           t == ITYPE_BRANCH_REGIMM || t == ITYPE_BRANCH_FPU;
}

// A span counts here but not in is_branch, as its slot is not part of the block.
inline int is_conditional(int t)
{
    return t == ITYPE_BRANCH || t == ITYPE_BRANCH_REGIMM || t == ITYPE_BRANCH_FPU ||
           t == ITYPE_SPAN;
}

/* J, JAL, JR, JALR or the always-taken BEQ. */
inline int is_unconditional_transfer(int i)
{
    return itype[i] == ITYPE_JUMP_REG || itype[i] == ITYPE_JUMP || (source[i] >> 16) == 0x1000;
}

// more is the room still to be used on top of what has been written since block_out_begin. The
// check comes after each piece has been emitted, so the output may pass the limit by one piece
// before the block is given up and tried again at half the length.
void check_output(intptr_t more)
{
    if (out - block_out_begin + more > BLOCK_OUTPUT_LIMIT)
    {
        compile_too_long();
    }
}

// us1 and us2 are read at full width, so a register that this code took for 32-bit has to arrive
// that way. dep1 and dep2 add a requirement only while their upper halves are still needed.
uint64_t add_sources(uint64_t r32, int i, uint64_t was32)
{
    if (us1[i] != 0 && (was32 & bit(us1[i])))
        r32 |= bit(us1[i]);
    if (us2[i] != 0 && (was32 & bit(us2[i])))
        r32 |= bit(us2[i]);
    if (dep1[i] != 0 && !(unneeded_reg_upper[i] & bit(dep1[i])) && (was32 & bit(dep1[i])))
        r32 |= bit(dep1[i]);
    if (dep2[i] != 0 && !(unneeded_reg_upper[i] & bit(dep2[i])) && (was32 & bit(dep2[i])))
        r32 |= bit(dep2[i]);
    return r32;
}

// Judges the slot's reads by the state on entry to the branch, since no jump inside the block can
// arrive between the two.
uint64_t add_delay_slot_sources(uint64_t r32, int i)
{
    const uint64_t was32 = regs[i].was32;
    const int d = i + 1;
    if (us1[d] != 0 && (was32 & bit(us1[d])))
        r32 |= bit(us1[d]);
    if (us2[d] != 0 && (was32 & bit(us2[d])))
        r32 |= bit(us2[d]);
    if (dep1[d] != 0 && !(unneeded_reg_upper[i] & bit(dep1[d])) && (was32 & bit(dep1[d])))
        r32 |= bit(dep1[d]);
    if (dep2[d] != 0 && !(unneeded_reg_upper[i] & bit(dep2[d])) && (was32 & bit(dep2[d])))
        r32 |= bit(dep2[d]);
    return r32;
}

uint64_t without(uint64_t r32, int r)
{
    return r != 0 ? r32 & ~bit(r) : r32;
}

/* Which registers must hold sign-extended 32-bit values on arrival at each instruction. */
void requirements_32bit(void)
{
    uint64_t r32 = 0;
    const uint32_t end = start + (uint32_t)slen * 4;
    for (int i = slen - 1; i >= 0; --i)
    {
        if (is_branch(itype[i]))
        {
            // A target outside the block puts no requirement on this one. Inside it, the distance
            // in bytes over four is the index: start 0x80001000 and target 0x80001010 give 4.
            if (ba[i] < start || ba[i] >= end)
            {
                r32 = 0;
            }
            else
            {
                const int t = (int)((ba[i] - start) >> 2);
                // The walk goes backwards, so a later target already has its final set. An earlier
                // one has not been reached yet, and the provisional pr32 stands in for it.
                const uint64_t candidate =
                    ba[i] > start + (uint32_t)i * 4 ? requires_32bit[t] : pr32[t];
                // One register that the target wants as 32-bit and that is not so here drops the
                // whole set. What the slot writes is taken out, because it is produced on the way
                // and need not arrive.
                r32 = (candidate & ~regs[i].was32) != 0
                          ? 0
                          : without(without(candidate, rt1[i + 1]), rt2[i + 1]);
            }
            if (i < slen - 2 && itype[i] != ITYPE_JUMP_REG && itype[i] != ITYPE_JUMP &&
                (source[i] >> 16) != 0x1000)
            {
                // The path that falls through adds its requirements, limited to what is 32-bit
                // here. Marking i + 2 as a target gives it an entry in register_entries and makes
                // the walk forget an earlier COP1 check there.
                r32 |= requires_32bit[i + 2];
                r32 &= regs[i].was32;
                bt[i + 2] = 1;
            }
            // The slot of a likely branch does not run when the branch falls through, so its
            // writes cannot meet a requirement of i + 2 and are not taken out here.
            if (!likely[i] && i + 1 < slen)
            {
                r32 = without(without(r32, rt1[i + 1]), rt2[i + 1]);
            }
            if (i + 1 < slen)
            {
                r32 = add_delay_slot_sources(r32, i);
            }
        }
        else if (itype[i] == ITYPE_SYSCALL ||
                 (itype[i] == ITYPE_COP0 && (source[i] & 0x3F) == 0x18 && opcode2[i] == 16))
        {
            // SYSCALL and ERET leave the block, so what follows them asks nothing of the code
            // before.
            r32 = 0;
        }
        // Results go out before sources come in. For an instruction that writes r4 and also reads
        // it at full width, the other order would lose the requirement on r4.
        r32 = without(without(r32, rt1[i]), rt2[i]);
        r32 = add_sources(r32, i, regs[i].was32);
        r32 &= 0xFFFFFFFFull;
        requires_32bit[i] = r32;
        for (int h = 0; h < HOST_REGS; ++h)
        {
            const int r = regs[i].regmap_entry[h];
            // A dirty 32-bit register would be written back with the sign as its upper half, which
            // destroys a 64-bit value brought in from outside. The requirement is added to this
            // instruction's set and not to the running one.
            if (h != EXCLUDE_REG && r >= 1 && r <= 63 && (regs[i].was32 & bit(r)) &&
                ((regs[i].wasdirty >> h) & 1) && !(unneeded_reg_upper[i] & bit(r)))
            {
                requires_32bit[i] |= bit(r);
            }
        }
    }
}

// R15 takes the shifted copy so that h keeps its value, which the code that follows may still use.
void store_with_sign_extension(int h, int r)
{
    emit_sarimm(h, 31, R15);
    emit_storereg(r | PREG_UPPER, R15);
}

/* Write-back where the allocation changes between instruction i - 1 and i. */
void write_back_changes(int i, uint64_t is32_pre, uint64_t dirty_pre)
{
    // A register that was 32-bit and is not any longer has a stale upper half in memory. If it
    // stays dirty, the second loop does not touch it, so the sign is stored here.
    if (is32_pre != regs[i].was32)
    {
        for (int h = 0; h < HOST_REGS; ++h)
        {
            const int r = regmap_pre[i][h];
            if (h == EXCLUDE_REG || r < 0 || !((regs[i].wasdirty >> h) & 1))
            {
                continue;
            }
            if ((is32_pre & bit(r)) && !(regs[i].was32 & bit(r)) &&
                !(unneeded_reg_upper[i] & bit(r)))
            {
                store_with_sign_extension(h, r);
            }
        }
    }
    // Stores what was dirty after the last instruction and is expected clean at this one. Values
    // that are no longer needed are dropped without a store.
    for (int h = 0; h < HOST_REGS; ++h)
    {
        const int r = regmap_pre[i][h];
        if (h == EXCLUDE_REG || r <= 0 || (unneeded_reg[i] & bit(r)) || !((dirty_pre >> h) & 1) ||
            ((regs[i].wasdirty >> h) & 1))
        {
            continue;
        }
        if (r <= PREG_STATUS)
        {
            const int with_upper = (is32_pre & bit(r)) && !(unneeded_reg_upper[i] & bit(r));
            // Up to PREG_LO one call stores both halves. The numbers above it, up to PREG_STATUS,
            // take two stores. Those between PREG_STATUS and 64 match neither arm and are not
            // written at all.
            if (with_upper && r <= PREG_LO)
            {
                emit_storereg_sext(r, h);
            }
            else
            {
                emit_storereg(r, h);
                if (with_upper)
                {
                    store_with_sign_extension(h, r);
                }
            }
        }
        else if (r > 63)
        {
            emit_storereg(r, h);
        }
    }
}

// Loads registers that the entry map promises and that no host register held before. Those held in
// a different host register are passed over here.
void preload_loop_entry(int i)
{
    for (int h = 0; h < HOST_REGS; ++h)
    {
        const int r = regs[i].regmap_entry[h];
        if (h == EXCLUDE_REG || r < 0 || r == regmap_pre[i][h] || get_reg(regmap_pre[i], r) >= 0)
        {
            continue;
        }
        if (r == 0)
        {
            emit_zeroreg(h);
        }
        else if (r <= PREG_UPPER + PREG_CYCLES)
        {
            emit_loadreg(r, h);
        }
    }
}

// Saves the cycle count when it arrives in HOST_CCREG and the instruction uses that register for
// something else. The shift may overwrite h, unlike in store_with_sign_extension, because the
// count has been stored by then.
void write_back_cycles(int i)
{
    if (regs[i].regmap_entry[HOST_CCREG] != PREG_CYCLES ||
        regs[i].regmap[HOST_CCREG] == PREG_CYCLES)
    {
        return;
    }
    for (int h = 0; h < HOST_REGS; ++h)
    {
        const int r = regs[i].regmap_entry[h];
        if ((r != PREG_CYCLES && r != PREG_CYCLES + PREG_UPPER) || !((regs[i].wasdirty >> h) & 1))
        {
            continue;
        }
        if (r == PREG_CYCLES + PREG_UPPER)
        {
            emit_storereg(r, h);
        }
        else
        {
            emit_storereg(PREG_CYCLES, h);
            if (regs[i].was32 & bit(PREG_CYCLES))
            {
                emit_sarimm(h, 31, h);
                emit_storereg(PREG_CYCLES + PREG_UPPER, h);
            }
        }
    }
}

void materialise(int h, int v)
{
    if (v == 0)
    {
        emit_zeroreg(h);
    }
    else
    {
        emit_movimm((uint32_t)v, h);
    }
}

void load_constants(int i)
{
    const struct regstat *st = &regs[i];
    for (int h = 0; h < HOST_REGS; ++h)
    {
        const int r = st->regmap[h];
        if (h == EXCLUDE_REG || r < 0 || !((st->isconst >> h) & 1))
        {
            continue;
        }
        // The constant is already in place if the instruction before had it in the same host
        // register. That does not hold at the start of the block or at a branch target, which can
        // be reached from elsewhere.
        if (!(i == 0 || !((regs[i - 1].isconst >> h) & 1) || r != regmap_pre[i][h] || bt[i]))
        {
            continue;
        }
        int v;
        if (r >= 1 && r <= 63)
        {
            if (get_final_value(h, i, &v))
            {
                materialise(h, v);
            }
        }
        else if (r > 64)
        {
            const int g = get_reg(st->regmap, r - 64);
            if ((st->was32 & bit(r - 64)) && g >= 0)
            {
                emit_sarimm(g, 31, h);
            }
            else if (get_final_value(h, i, &v))
            {
                materialise(h, v);
            }
        }
    }
}

void load_one(int i, int r)
{
    load_regs(regs[i].regmap_entry, regs[i].regmap, regs[i].was32, r, r);
}

int is_store_like(int i)
{
    // The mask 0x3B ignores bit 2, so 0x39 and 0x3D (SWC1 and SDC1) both match. Like integer
    // stores they can hit a page with translated code, which is why extra_loads brings in
    // PREG_INVCODE for them.
    return itype[i] == ITYPE_STORE || itype[i] == ITYPE_STORE_LR || (opcode[i] & 0x3B) == 0x39;
}

void extra_loads(int i)
{
    const int t = itype[i];
    if (is_branch(t))
    {
        // The slot is assembled together with its branch, so its operands have to be loaded now.
        // Those the branch reads itself have come in with load_regs and are skipped.
        if (rs1[i + 1] != rs1[i] && rs1[i + 1] != rs2[i])
        {
            load_one(i, rs1[i + 1]);
        }
        if (rs2[i + 1] != rs1[i + 1] && rs2[i + 1] != rs1[i] && rs2[i + 1] != rs2[i])
        {
            load_one(i, rs2[i + 1]);
        }
        if (is_store_like(i + 1))
        {
            load_one(i, PREG_INVCODE);
        }
        if (t == ITYPE_BRANCH || t == ITYPE_BRANCH_FPU)
        {
            load_one(i, PREG_CYCLES);
        }
        return;
    }
    if (i + 1 < slen)
    {
        // Operands of the next instruction are fetched early, unless this one already reads them
        // or is about to write them; a value loaded before such a write would be out of date.
        const int a = rs1[i + 1], b = rs2[i + 1];
        if (a != rs1[i] && a != rs2[i] && a != rt1[i] && a != rt2[i])
        {
            load_one(i, a);
        }
        if (b != a && b != rs1[i] && b != rs2[i] && b != rt1[i] && b != rt2[i])
        {
            load_one(i, b);
        }
    }
    if (t == ITYPE_LOAD || t == ITYPE_STORE || t == ITYPE_LOAD_LR || t == ITYPE_STORE_LR ||
        t == ITYPE_COP1_MEM)
    {
        load_one(i, PREG_MEMMAP);
        load_one(i, PREG_RAMOFS);
    }
    if (is_store_like(i))
    {
        load_one(i, PREG_INVCODE);
    }
}

void assemble(int i)
{
    const struct regstat *st = &regs[i];
    switch (itype[i])
    {
        case ITYPE_LOAD:
            load_assemble(i, st);
            break;
        case ITYPE_STORE:
            store_assemble(i, st);
            break;
        case ITYPE_LOAD_LR:
            loadlr_assemble_x64(i, st);
            break;
        case ITYPE_STORE_LR:
            storelr_assemble(i, st);
            break;
        case ITYPE_MOVE:
            mov_assemble(i, st);
            break;
        case ITYPE_ALU:
            alu_assemble(i, st);
            break;
        case ITYPE_MULDIV:
            multdiv_assemble_x64(i, st);
            break;
        case ITYPE_SHIFT_VAR:
            shift_assemble_x64(i, st);
            break;
        case ITYPE_SHIFT_IMM:
            shiftimm_assemble(i, st);
            break;
        case ITYPE_IMM:
            imm16_assemble(i, st);
            break;
        case ITYPE_JUMP_REG:
            rjump_assemble(i, st);
            break;
        case ITYPE_JUMP:
            ujump_assemble(i, st);
            break;
        case ITYPE_BRANCH:
        case ITYPE_BRANCH_REGIMM:
        case ITYPE_BRANCH_FPU:
            cjump_assemble(i, st);
            break;
        case ITYPE_SPAN:
            pagespan_assemble(i, st);
            break;
        case ITYPE_COP0:
            cop0_assemble(i, st);
            break;
        case ITYPE_COP1:
            cop1_assemble(i, st);
            break;
        case ITYPE_COP1_MEM:
            c1ls_assemble(i, st);
            break;
        case ITYPE_FLOAT:
            float_assemble(i, st);
            break;
        case ITYPE_FLOAT_CONV:
            fconv_assemble_x64(i, st);
            break;
        case ITYPE_FLOAT_CMP:
            fcomp_assemble(i, st);
            break;
        case ITYPE_SYSCALL:
            syscall_assemble(i, st);
            break;
        case ITYPE_UNIMPL:
            interp_assemble(i, st);
            break;
        default:
            break;
    }
}

/* The cycles of a block that runs into the next one without a branch, with the check a branch
   makes: code that goes on for block after block without a branch still reaches the events due
   in it (an interrupt, the end of the frame). Every register has been written back. */
void fall_through_cycles(int cycles, uint32_t next)
{
    // The counter runs up from a negative value, and an event is due once the sum is no longer
    // negative. From -10, adding 4 gives -6 and the code goes on; from -3 it gives 1 and
    // cc_interrupt is called with pcaddr set to the next block.
    emit_addimm_and_set_flags(cycles, HOST_CCREG);
    const intptr_t due = emit_jcc_site(CC_NS);
    const intptr_t resume = (intptr_t)out;
    // The site is noted before the jump is emitted, so out is the address of the jump itself. The
    // NULL target is a placeholder until resolve_links fills it in.
    add_to_linker((intptr_t)out, next, 0);
    emit_jmp(NULL);
    set_jump_target(due, (intptr_t)out);
    emit_movimm(next, EAX);
    emit_writeword_rip(EAX, &dr_hot()->pcaddr);
    emit_call((const void *)cc_interrupt);
    emit_jmp((const void *)resume);
}

void fall_through_exit(void)
{
    const int i = slen;
    const uint32_t next = start + (uint32_t)i * 4;
    if (i > 1)
    {
        // After an unconditional transfer and its slot, or a span, control never runs off the end
        // of the block.
        if (is_unconditional_transfer(i - 2) || itype[i - 1] == ITYPE_SPAN)
        {
            return;
        }
        if (!is_conditional(itype[i - 2]))
        {
            store_regs_bt(regs[i - 1].regmap, regs[i - 1].is32, regs[i - 1].dirty, next);
            if (regs[i - 1].regmap[HOST_CCREG] != PREG_CYCLES)
            {
                emit_loadreg(PREG_CYCLES, HOST_CCREG);
            }
            // ccadj counts the instructions before the last one, hence the + 1. With ccadj 7 and a
            // count_per_op of 2, 16 cycles are added.
            fall_through_cycles((ccadj[i - 1] + 1) * (int)count_per_op(), next);
            return;
        }
        // The block ends in a conditional branch and its slot. When a likely branch is not taken
        // the slot has not run, so the state is that of the branch itself; otherwise it is the one
        // recorded after the slot.
        const struct regstat *st = likely[i - 2] ? &regs[i - 2] : &branch_regs[i - 2];
        store_regs_bt(st->regmap, st->is32, st->dirty, next);
    }
    else
    {
        store_regs_bt(regs[0].regmap, regs[0].is32, regs[0].dirty, next);
        if (regs[0].regmap[HOST_CCREG] != PREG_CYCLES)
        {
            emit_loadreg(PREG_CYCLES, HOST_CCREG);
        }
        fall_through_cycles((ccadj[0] + 1) * (int)count_per_op(), next);
        return;
    }
    add_to_linker((intptr_t)out, next, 0);
    emit_jmp(NULL);
}

/* The dirty-check stub and the clean entry of a block entered in a delay slot (registered with
   the block's other entries once it fits). */
uint8_t *ds_entry_stub;
uint8_t *ds_entry_clean;

/* A block entered in a delay slot: instruction 0 runs as the delay slot of the branch at the end
   of the previous page, whose target arrives in rbp. Unless that target is the next instruction,
   the block leaves for it after the slot. */
void delay_slot_entry_prologue(void)
{
    struct new_dynarec_hot_state *h = dr_hot();
    const struct regstat *r0 = &regs[0];
    ds_entry_stub = out;
    // 48 B9 is a move of a 64-bit immediate into rcx. The eight zero bytes begin at ds_entry_stub
    // + 2, where register_entries writes the pointer once the list entry exists.
    output_byte(0x48);
    output_byte(0xB9);
    output_w64(0); /* the jump_dirty entry, patched at registration */
    emit_call((const void *)verify_code);
    ds_entry_clean = out;
    // The cycle count and the branch target arrive in fixed host registers. If the slot's
    // allocation uses either for something else, the value goes to memory first and is read back
    // after the slot.
    if (r0->regmap[HOST_CCREG] != PREG_CYCLES)
    {
        emit_storereg(PREG_CYCLES, HOST_CCREG);
    }
    if (r0->regmap[HOST_BTREG] != PREG_BTARGET)
    {
        emit_writeword_rip(HOST_BTREG, &h->branch_target);
    }
    load_regs(r0->regmap_entry, r0->regmap, r0->was32, rs1[0], rs2[0]);
    address_generation(0, r0, r0->regmap_entry);
    extra_loads(0);
    ds_assemble(0, r0);
    int bt_reg = get_reg(r0->regmap, PREG_BTARGET);
    if (bt_reg < 0)
    {
        // Looks for a host register that the slot leaves empty. Number 4 is not in the list, as it
        // is the stack pointer.
        for (int hr : {0, 1, 2, 3, 5, 7})
        {
            if (r0->regmap[hr] < 0)
            {
                bt_reg = hr;
                break;
            }
        }
        if (bt_reg < 0)
        {
            compile_fatal("No register for the branch target of the delay slot at %x", start);
        }
        emit_readword_rip(&h->branch_target, bt_reg);
    }
    if (jump_vaddr_reg[bt_reg] == NULL)
    {
        compile_fatal("No jump routine for the branch target of the delay slot at %x", start);
    }
    if (r0->regmap[HOST_CCREG] != PREG_CYCLES)
    {
        emit_loadreg(PREG_CYCLES, HOST_CCREG);
    }
    // If the branch was headed for the instruction right after the slot, control stays in the
    // block; otherwise it leaves through the jump routine for the register that holds the target.
    emit_cmpimm(bt_reg, (int)(start + 4));
    const intptr_t next = emit_jcc_site(CC_E);
    /* The write-back analysis assumes instruction 1 follows: leaving here, every register the
       slot holds goes home (constants first take their values). */
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        const int c = r0->regmap[hr];
        if (hr != EXCLUDE_REG && hr != bt_reg && c > 0 && (c & 63) < PREG_STATUS &&
            ((r0->isconst >> hr) & 1))
        {
            const uint64_t v = constmap[0][hr];
            emit_movimm(c >= PREG_UPPER ? (uint32_t)(v >> 32) : (uint32_t)v, hr);
        }
    }
    // bt_reg is left out of the mask because it holds the jump target at this point and is still
    // needed by the jump below.
    wb_dirtys(r0->regmap, r0->is32, 0xFF & ~(1u << bt_reg));
    emit_jmp((const void *)jump_vaddr_reg[bt_reg]);
    set_jump_target(next, (intptr_t)out);
    /* Into instruction 1 as into a branch target inside the block. */
    store_regs_bt(r0->regmap, r0->is32, r0->dirty, start + 4);
    load_regs_bt(r0->regmap, r0->is32, r0->dirty, start + 4);
}

void assembly_walk(void)
{
    uint64_t is32_pre = 0, dirty_pre = 0;
    int ds = 0;
    if (block_entry_ds)
    {
        delay_slot_entry_prologue();
        is32_pre = regs[0].is32;
        dirty_pre = regs[0].dirty;
        ds = 1;
    }
    for (int i = 0; i < slen; ++i)
    {
        if (ds)
        {
            ds = 0;
            // A slot has been assembled with its branch and has no address of its own. The NULL
            // keeps entry_count and register_entries from making it an entry.
            instr_addr[i] = NULL;
            continue;
        }
        /* Instruction 1 of a block entered in a delay slot is reached from the prologue, which
           has already brought the registers to its entry state. */
        const int after_transfer =
            (i >= 2 && is_unconditional_transfer(i - 2)) || (block_entry_ds && i == 1);
        // Behind an unconditional transfer no code runs on from instruction i - 1, so there is no
        // earlier state to write back or to adapt.
        if (!after_transfer)
        {
            write_back_changes(i, is32_pre, dirty_pre);
        }
        is32_pre = regs[i].is32;
        dirty_pre = regs[i].dirty;
        if (!after_transfer)
        {
            wb_invalidate(regmap_pre[i], regs[i].regmap_entry, regs[i].wasdirty, regs[i].was32,
                          unneeded_reg[i], unneeded_reg_upper[i]);
            preload_loop_entry(i);
        }
        // The address is taken after the write-backs above. They belong to the path from i - 1,
        // and a branch to i arrives with its registers already as the entry state wants them.
        instr_addr[i] = out;
        write_back_cycles(i);
        load_regs(regs[i].regmap_entry, regs[i].regmap, regs[i].was32, rs1[i], rs2[i]);
        address_generation(i, &regs[i], regs[i].regmap_entry);
        load_constants(i);
        extra_loads(i);
        if (bt[i])
        {
            // Another path may come in here without having passed the COP1 check, so it has to be
            // made again.
            cop1_usable = 0;
        }
        assemble(i);
        if (is_branch(itype[i]))
        {
            ds = 1;
        }
        check_output(0);
    }
    fall_through_exit();
    check_output(0);
}

// The stubs stand behind the block's code, out of its straight path. stubcount is read again on
// each turn, so a stub added while another is emitted is covered as well.
void emit_stubs(void)
{
    for (int n = 0; n < stubcount; ++n)
    {
        switch ((int)stubs[n][0])
        {
            case STUB_CYCLES:
                do_ccstub(n);
                break;
            case STUB_COP1:
                do_cop1stub(n);
                break;
            case STUB_LOAD_BYTE:
            case STUB_LOAD_HALF:
            case STUB_LOAD_WORD:
            case STUB_LOAD_DWORD:
            case STUB_LOAD_BYTE_U:
            case STUB_LOAD_HALF_U:
                do_readstub(n);
                break;
            case STUB_STORE_BYTE:
            case STUB_STORE_HALF:
            case STUB_STORE_WORD:
            case STUB_STORE_DWORD:
                do_writestub(n);
                break;
            case STUB_STORE_UNALIGNED:
                do_unalignedwritestub(n);
                break;
            case STUB_INVALID_CODE:
                do_invstub(n);
                break;
            case STUB_FPU_SLOW:
                do_fpustub(n);
                break;
            default:
                break;
        }
        check_output(0);
    }
}

/* Emits the exit stubs of the external links; the lists change only once the block fits. */
void emit_link_stubs(uint8_t *stub_at[], uint8_t *known[])
{
    for (int n = 0; n < linkcount; ++n)
    {
        if (link_addr[n][2] != 0)
        {
            continue;
        }
        const uint32_t target = (uint32_t)link_addr[n][1];
        stub_at[n] = out;
        // The lookup result is kept for resolve_links, because the jump is not to be patched until
        // it is certain that the block fits.
        known[n] = check_addr(target);
        emit_extjump(link_addr[n][0], target);
        check_output(0);
    }
}

void resolve_links(uint8_t *const stub_at[], uint8_t *const known[])
{
    for (int n = 0; n < linkcount; ++n)
    {
        const uint32_t target = (uint32_t)link_addr[n][1];
        if (link_addr[n][2] != 0)
        {
            // A link inside the block jumps straight to the instruction's address; the third field
            // of the link marks it as internal.
            set_jump_target(link_addr[n][0], (intptr_t)instr_addr[(target - start) >> 2]);
        }
        else if (known[n] != NULL)
        {
            set_jump_target(link_addr[n][0], (intptr_t)known[n]);
            // The jump goes directly to the compiled target. The stub is recorded all the same, so
            // that expire_cache can point the jump back to it when the target's code expires.
            add_link(target, stub_at[n]);
        }
        else
        {
            set_jump_target(link_addr[n][0], (intptr_t)stub_at[n]);
        }
    }
}

// Uses the same test as register_entries, and the two must agree: compile_once reserves
// DIRTY_STUB_BYTES for each entry counted, 480 bytes for three.
int entry_count(void)
{
    int n = 0;
    for (int i = 0; i < slen; ++i)
    {
        n += (bt[i] || i == 0) && instr_addr[i] != NULL;
    }
    return n;
}

void register_entries(void)
{
    const uint32_t length = (uint32_t)slen * 4;
    if (block_entry_ds)
    {
        // The low bit of the address tells the delay-slot entry from the normal one.
        // new_recompile_block takes the same bit as its request for such a block.
        const uint32_t vaddr = start + 1;
        struct ll_entry *d =
            ll_add(&jump_dirty[dirty_page_of(vaddr)], vaddr, ds_entry_stub, copy, 0, start, length);
        ++dirty_entry_count;
        d->clean_addr = ds_entry_clean;
        memcpy(ds_entry_stub + 2, &d, sizeof(d));
        ll_add(&jump_in[code_page_of(vaddr)], vaddr, ds_entry_clean, copy, 0, start, length);
    }
    for (int i = 0; i < slen; ++i)
    {
        if (!(bt[i] || i == 0) || instr_addr[i] == NULL)
        {
            continue;
        }
        const uint32_t vaddr = start + (uint32_t)i * 4;
        const int page = code_page_of(vaddr);
        const int vpage = dirty_page_of(vaddr);
        const uint64_t need = requires_32bit[i];
        // The list entry has 32 bits for the requirements. Those of registers 32 and up are folded
        // into bit 0, which belongs to r0.
        const uint32_t reg32 = (uint32_t)need | ((need >> 32) != 0 ? 1u : 0u);
        struct ll_entry *d = ll_add(&jump_dirty[vpage], vaddr, out, copy, reg32, start, length);
        d->clean_addr = NULL;
        // Counted before do_dirty_stub, so that the number stored with the copy is right even if a
        // later step aborts.
        ++dirty_entry_count;
        uint8_t *clean = do_dirty_stub(i, d);
        d->clean_addr = clean;
        struct ll_entry *e = ll_add(&jump_in[page], vaddr, clean, copy, reg32, start, length);
        // A lookup that hits the hash table is given code without conditions, so only an entry
        // that requires nothing replaces an old one there.
        if (reg32 == 0)
        {
            struct ll_entry **bin = hash_bin(vaddr);
            for (int k = 0; k < 2; ++k)
            {
                if (bin[k] != NULL && bin[k]->vaddr == vaddr)
                {
                    bin[k] = e;
                }
            }
        }
    }
}

void protect_page(uint32_t q)
{
    // Zero says that the page holds translated code. The trap bit makes writes through the map
    // take the slow path, where that can be noticed.
    g_dr->cached_interp.invalid_code[q] = 0;
    map_trap(q, TRAP_BIT);
}

} // namespace

void protect_block_pages(void)
{
    const uintptr_t rdram = (uintptr_t)rdram_words();
    const size_t rdram_size = g_dr->rdram->dram_size;
    // The page of the last instruction, not of the end address. Four instructions from 0x80000FF8
    // end with the one at 0x80001004, so pages 0x80000 and 0x80001 are protected; a block that
    // ends exactly on a page boundary does not touch the next page.
    const uint32_t last = (start + (uint32_t)slen * 4 - 4) >> 12;
    for (uint32_t q = start >> 12; q <= last; ++q)
    {
        protect_page(q);
        if (q - 0x80000u <= 0x7FFu || q - 0xA0000u <= 0x7FFu)
        {
            /* A store through the other direct-mapped alias must reach the invalidation too. */
            g_dr->cached_interp.invalid_code[q ^ 0x20000u] = 0;
        }
        else if ((int32_t)start >= (int32_t)0xC0000000u)
        {
            // The signed comparison above picks 0xC0000000 and up as well as everything below
            // 0x80000000, which are the addresses that go through the TLB.
            const intptr_t m = map_entry(q);
            // The shift by two also drops the trap bit that protect_page has just set, which
            // leaves the plain host address.
            const uintptr_t host = ((uintptr_t)q << 12) + ((uintptr_t)m << 2);
            /* Only a page that maps into RDRAM has a direct-mapped alias to protect. */
            if (host - rdram < rdram_size)
            {
                protect_page(0x80000u + (uint32_t)((host - rdram) >> 12));
            }
        }
    }
}

void expire_cache(void)
{
    // expirep is a 16-bit position that moves one step for 512 bytes of output and is kept 16384
    // steps, or 8 MB, ahead. With out at the start of the cache the end is 16384, the value it has
    // after a reset, so nothing is done; 1 MB later it is 18432.
    const int end = (int)((((uintptr_t)(out - base_addr) >> 9) + 16384) & 0xFFFF);
    while (expirep != end)
    {
        // The top three bits choose one of eight 4 MB regions, the next two one of four phases,
        // and the low eleven the list to work on. A region is thus cleared in 8192 small steps
        // spread over many compilations.
        const int region = expirep >> 13;
        const uintptr_t base = (uintptr_t)base_addr + (uintptr_t)region * 0x400000u;
        const int e = expirep & 2047;
        auto in_region = [&](const uint8_t *a)
        {
            const uint64_t o = (uint64_t)(a - base_addr);
            // An address up to CACHE_MARGIN past the end of the region counts as inside. For an
            // offset smaller than the margin the subtraction wraps to a huge number and matches no
            // region.
            return (o >> 22) == (uint64_t)region || ((o - CACHE_MARGIN) >> 22) == (uint64_t)region;
        };
        switch ((expirep >> 11) & 3)
        {
            case 0:
                ll_remove_matching_addrs(&jump_in[e], base, 22);
                ll_remove_matching_addrs(&jump_dirty[e], base, 22);
                ll_remove_matching_addrs(&jump_in[e + 2048], base, 22);
                ll_remove_matching_addrs(&jump_dirty[e + 2048], base, 22);
                break;
            case 1:
                for (int k = 0; k < 2; ++k)
                {
                    for (struct ll_entry *l = jump_out[e + 2048 * k]; l != NULL; l = l->next)
                    {
                        uint8_t *stub = l->addr;
                        int32_t disp;
                        // The displacement at stub + 3 is relative to stub + 7 and leads to the
                        // 32-bit field of the jump. That field is in turn relative to its own end,
                        // so field + 4 + now is where the jump goes.
                        memcpy(&disp, stub + 3, 4);
                        uint8_t *field = stub + 7 + disp;
                        int32_t now;
                        memcpy(&now, field, 4);
                        if (in_region(field + 4 + now))
                        {
                            // Sends the jump back to its stub. With the field at offset 100 and
                            // the stub at 500, back is 396, and 100 + 4 + 396 is 500 again.
                            const int32_t back = (int32_t)(stub - field - 4);
                            memcpy(field, &back, 4);
                        }
                    }
                }
                break;
            case 2:
                // Each step covers 32 bins, and the 2048 steps of the phase cover all 65536. For
                // expirep 0x5003, b is 0x60 and bins 96 to 127 are checked.
                for (int b = (expirep << 5) & 0xFFE0, k = 0; k < 32; ++k)
                {
                    struct ll_entry **bin = hash_table[b + k];
                    // The second entry is tested first, because it moves up when the first one
                    // goes and would otherwise arrive untested.
                    if (bin[1] != NULL && in_region(bin[1]->addr))
                    {
                        bin[1] = NULL;
                    }
                    if (bin[0] != NULL && in_region(bin[0]->addr))
                    {
                        bin[0] = bin[1];
                        bin[1] = NULL;
                    }
                }
                break;
            default:
                // The records of outgoing jumps go last, when the stubs they point to lie in the
                // region. Phase 1 still needed them to find the jumps.
                ll_remove_matching_addrs(&jump_out[e], base, 22);
                ll_remove_matching_addrs(&jump_out[e + 2048], base, 22);
                break;
        }
        expirep = (expirep + 1) & 0xFFFF;
    }
}

namespace
{

// Filled by emit_link_stubs and read by resolve_links, by link number. Internal links leave their
// slots untouched, so a slot has meaning only for a link whose third field is 0.
uint8_t *link_stub_at[MAX_LINKS];
uint8_t *link_known[MAX_LINKS];

/* One attempt at compiling the block at `start` with at most max_len instructions. */
void compile_once(int max_len)
{
    // Everything up to the size check below can be thrown away by resetting out, so a block that
    // turns out too long leaves no trace in the lists.
    decode_block(max_len);
    if (itype[slen - 1] == ITYPE_SPAN)
    {
        /* The branch can be restarted after an exception in it. */
        bt[slen - 1] = 1;
    }
    unneeded_registers(0, slen - 1, 0);
    allocate_block(block_entry_ds);
    if (refine_passes_enabled & REFINE_CULL)
    {
        cull_registers();
    }
    // These passes are skipped for a block of a single instruction.
    if (slen >= 2)
    {
        if (refine_passes_enabled & REFINE_LOOPS)
        {
            loop_preallocate();
        }
        if (refine_passes_enabled & REFINE_POINTERS)
        {
            cache_pointers();
        }
        if (refine_passes_enabled & REFINE_PRELOAD)
        {
            preload_operands();
        }
    }
    clean_registers(0, slen - 1, 1);
    provisional_r32();
    requirements_32bit();

    linkcount = 0;
    stubcount = 0;
    is_delayslot = 0;
    cop1_usable = 0;
    fpu_xmm_forget();
    dirty_entry_count = 0;
    // check_output measures from here, so it has to be set before the first byte is emitted.
    block_out_begin = out;

    assembly_walk();
    emit_stubs();
    emit_link_stubs(link_stub_at, link_known);
    // The dirty stubs are emitted during registration, when giving up would be too late. Their
    // room is therefore claimed now, as an upper bound.
    check_output((intptr_t)entry_count() * DIRTY_STUB_BYTES);

    copy = (uint32_t *)dynarec_alloc((size_t)slen * 4 + 4);
    if (copy == NULL)
    {
        compile_fatal("Out of memory for the recompiler's source copies");
    }
    /* The copy is owned by the dirty entries registered so far, also when an entry cannot be
       allocated and the machine stops. */
    auto finish_copy = []
    {
        memcpy(copy, source, (size_t)slen * 4);
        copy[slen] = dirty_entry_count;
        copy_size += (uint32_t)slen * 4 + 4;
        // No entry took the copy, so nothing would ever release it; it is freed here and its size
        // is taken off the total again.
        if (dirty_entry_count == 0)
        {
            free(copy);
            copy_size -= (uint32_t)slen * 4 + 4;
        }
        copy = NULL;
    };
    try
    {
        resolve_links(link_stub_at, link_known);
        register_entries();
    }
    catch (const compile_abort &)
    {
        // The entries made so far point to the copy, so it is completed with its contents and
        // count before the abort goes on.
        finish_copy();
        throw;
    }
    finish_copy();

    // The next block starts at the beginning of the cache once less than CACHE_MARGIN is left.
    // This comes before expire_cache, which clears the code ahead of the new position.
    if (out > base_addr + (CACHE_SIZE - CACHE_MARGIN))
    {
        out = base_addr;
    }
    protect_block_pages();
    expire_cache();
}

} // namespace

extern "C" DR_ABI int new_recompile_block(int addr)
{
    const uint32_t vaddr = (uint32_t)addr;
    try
    {
        if (classify_start(vaddr & ~3u) != COMPILE_OK)
        {
            return COMPILE_NO_MAPPING;
        }
        /* Bit 0: the first instruction runs as the delay slot of a branch on the previous page. */
        block_entry_ds = (int)(vaddr & 1);
        int max_len = MAXBLOCK;
        for (;;)
        {
            uint8_t *const begin = out;
            try
            {
                compile_once(max_len);
                return COMPILE_OK;
            }
            catch (const compile_abort &a)
            {
                // The failed attempt's output is given back, so the next one starts at the same
                // address.
                out = begin;
                if (a.fatal || slen <= 1)
                {
                    if (!a.fatal)
                    {
                        compile_fatal("Block at %x does not fit the translation cache", start);
                    }
                    throw;
                }
                // Half of the length actually decoded, not of the limit, so that each attempt is
                // really shorter: a block of 1000 instructions is tried again with 500, then 250.
                // At a length of 1 nothing is left to halve and the failure becomes fatal.
                max_len = slen / 2;
            }
        }
    }
    catch (const compile_abort &)
    {
        // The abort ends here as a return code, so it does not pass through the C interface into
        // the caller.
        return COMPILE_STOPPED;
    }
}
