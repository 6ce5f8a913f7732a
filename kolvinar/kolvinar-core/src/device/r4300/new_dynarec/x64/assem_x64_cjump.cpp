/* Conditional branches: BEQ/BNE/BLEZ/BGTZ and their likely forms, the sign-test branches of the
 * REGIMM group, BC1F/BC1T and their likely forms, with their delay slots and cycle accounting.
 *
 * In order (the usual form): the condition jumps to the not-taken path; the taken path runs the
 * delay slot in the branch's register state and leaves for the target; the not-taken path runs
 * the delay slot (a likely branch skips it) and falls through to the next instruction.
 * Out of order (the allocator moved the delay slot before the branch): the delay slot runs
 * first, then the condition decides; a target whose register state matches is reached by the
 * conditional jump itself. */

#include "device/r4300/new_dynarec/x64/assem_x64.h"

#include <initializer_list>

namespace
{

enum { COND = 0, ALWAYS = 1, NEVER = 2 };

inline uint64_t bit(int r)
{
    return 1ull << (r & 63);
}

struct Operands
{
    int s1l, s1h, s2l, s2h;
    int only32;
};

/* Jumps of a condition still to be pointed at the not-taken and taken paths. */
struct Sites
{
    intptr_t nt[4];
    int n_nt = 0;
    intptr_t tk[4];
    int n_tk = 0;
};

int branch_kind(int i)
{
    if (itype[i] == ITYPE_BRANCH && rs1[i] == 0 && rs2[i] == 0)
    {
        return (opcode[i] & 1) ? NEVER : ALWAYS;
    }
    if (itype[i] == ITYPE_BRANCH_REGIMM && rs1[i] == 0)
    {
        return (opcode2[i] & 1) ? ALWAYS : NEVER;
    }
    return COND;
}

Operands operands(int i, const int8_t map[])
{
    Operands o;
    o.s1l = get_reg(map, rs1[i]);
    o.s1h = get_reg(map, rs1[i] | 64);
    o.s2l = get_reg(map, rs2[i]);
    o.s2h = get_reg(map, rs2[i] | 64);
    if (itype[i] == ITYPE_BRANCH)
    {
        if (rs1[i] == 0)
        {
            o.s1l = o.s2l;
            o.s1h = o.s2h;
            o.s2l = o.s2h = -1;
        }
        else if (rs2[i] == 0)
        {
            o.s2l = o.s2h = -1;
        }
        o.only32 = 1;
        for (int r : {(int)rs1[i], (int)rs2[i]})
        {
            if (r != 0 && !((regs[i].was32 >> r) & 1))
            {
                o.only32 = 0;
            }
        }
    }
    else if (itype[i] == ITYPE_BRANCH_REGIMM)
    {
        o.s2l = o.s2h = -1;
        o.only32 = (int)((regs[i].was32 >> rs1[i]) & 1);
    }
    else
    {
        o.s1h = o.s2l = o.s2h = -1;
        o.only32 = 1;
    }
    if (o.s1l < 0 || (!o.only32 && o.s1h < 0))
    {
        compile_fatal("No operand register for the branch at %x", start + i * 4);
    }
    return o;
}

void cmp_or_test(int x, int y)
{
    if (y >= 0)
    {
        emit_cmp(x, y);
    }
    else
    {
        emit_test(x, x);
    }
}

/* Emits the branch's condition. to_target: the jumps that decide for the taken outcome go to the
   target through link records; otherwise they are collected in s.tk (the taken path follows the
   condition) and the ones deciding against it in s.nt. */
void emit_condition(int i, const Operands& o, int to_target, int internal, Sites& s)
{
    auto nt = [&](int cc) { s.nt[s.n_nt++] = emit_jcc_site(cc); };
    auto tk = [&](int cc) {
        if (to_target)
        {
            add_to_linker((intptr_t)out, ba[i], internal);
            emit_jcc(cc, NULL);
        }
        else
        {
            s.tk[s.n_tk++] = emit_jcc_site(cc);
        }
    };
    /* The decisive jump of the lower half: taken on `taken_cc`, else not taken on its opposite. */
    auto decide = [&](int taken_cc) {
        if (to_target)
        {
            tk(taken_cc);
        }
        else
        {
            nt(taken_cc ^ 1);
        }
    };
    if (itype[i] == ITYPE_BRANCH)
    {
        switch (opcode[i] & 0x2F)
        {
        case 4: /* BEQ */
            if (!o.only32)
            {
                cmp_or_test(o.s1h, o.s2h);
                nt(CC_NE);
            }
            cmp_or_test(o.s1l, o.s2l);
            decide(CC_E);
            break;
        case 5: /* BNE */
            if (!o.only32)
            {
                cmp_or_test(o.s1h, o.s2h);
                tk(CC_NE);
            }
            cmp_or_test(o.s1l, o.s2l);
            decide(CC_NE);
            break;
        case 6: /* BLEZ */
            if (!o.only32)
            {
                emit_test(o.s1h, o.s1h);
                tk(CC_S);
                nt(CC_NE);
            }
            emit_cmpimm(o.s1l, 1);
            decide(o.only32 ? CC_L : CC_B);
            break;
        default: /* BGTZ */
            if (!o.only32)
            {
                emit_test(o.s1h, o.s1h);
                nt(CC_S);
                tk(CC_NE);
            }
            emit_cmpimm(o.s1l, 1);
            decide(o.only32 ? CC_GE : CC_AE);
            break;
        }
        return;
    }
    if (itype[i] == ITYPE_BRANCH_REGIMM)
    {
        const int r = o.only32 ? o.s1l : o.s1h;
        emit_test(r, r);
        decide((opcode2[i] & 1) ? CC_NS : CC_S);
        return;
    }
    emit_testimm(o.s1l, 0x800000);
    decide((source[i] & 0x10000) ? CC_NE : CC_E);
}

void patch_all(const intptr_t* sites, int n)
{
    for (int k = 0; k < n; ++k)
    {
        set_jump_target(sites[k], (intptr_t)out);
    }
}

/* The link register of BLTZAL/BGEZAL and their likely forms gets the return address whatever the
   outcome. */
void write_branch_link(int i, const int8_t map[])
{
    if (itype[i] != ITYPE_BRANCH_REGIMM || rt1[i] != 31)
    {
        return;
    }
    const uint32_t value = start + (uint32_t)i * 4 + 8;
    const int hr = get_reg(map, 31);
    if (hr >= 0)
    {
        emit_movimm(value, hr);
        return;
    }
    const char* home = (const char*)&dr_hot()->regs[31];
    emit_movimm_rip(value, home);
    emit_movimm_rip((value & 0x80000000u) ? 0xFFFFFFFFu : 0, home + 4);
}

void reach_branch_target(int i, int internal)
{
    if (internal && is_ds[(ba[i] - start) >> 2])
    {
        ds_assemble_entry(i);
        return;
    }
    add_to_linker((intptr_t)out, ba[i], internal);
    emit_jmp(NULL);
}

/* The cycle counter's host register in a state; loads it into esi when the state has none. */
int cycle_register(const int8_t map[])
{
    const int cc = get_reg(map, PREG_CYCLES);
    if (cc >= 0)
    {
        return cc;
    }
    emit_loadreg(PREG_CYCLES, HOST_CCREG);
    return HOST_CCREG;
}

bool idle_loop(int i)
{
    return ba[i] == start + (uint32_t)i * 4 && source[i + 1] == 0;
}

/* The taken path's exit once the delay slot has run: write-back, cycle check, target. */
void leave_for_target(int i)
{
    const struct regstat* bs = &branch_regs[i];
    const int cpo = (int)count_per_op();
    const int cc = cycle_register(bs->regmap);
    store_regs_bt(bs->regmap, bs->is32, bs->dirty, ba[i]);
    int adj;
    do_cc(i, bs->regmap, &adj, ba[i], 1, 0);
    if (idle_loop(i))
    {
        return;
    }
    if (adj)
    {
        emit_addimm(cc, cpo * (ccadj[i] + 2 - adj), cc);
    }
    const int internal = internal_branch(bs->is32, ba[i]);
    if (internal)
    {
        load_regs_bt(bs->regmap, bs->is32, bs->dirty, ba[i]);
    }
    reach_branch_target(i, internal);
}

void branch_out_of_order(int i, const struct regstat* i_regs, int kind)
{
    const struct regstat* bs = &branch_regs[i];
    const int cpo = (int)count_per_op();
    const uint32_t f = start + (uint32_t)i * 4 + 8;
    address_generation(i + 1, i_regs, regs[i].regmap_entry);
    if (itype[i] == ITYPE_BRANCH_FPU)
    {
        cop1_usable_check(i, i_regs);
    }
    ds_assemble(i + 1, i_regs);
    const uint64_t u = (bs->u & ~bit(rs1[i]) & ~bit(rs2[i])) | 1;
    const uint64_t uu = (bs->uu & ~bit(us1[i]) & ~bit(us2[i])) | 1;
    wb_invalidate(regs[i].regmap, bs->regmap, regs[i].dirty, regs[i].is32, u, uu);
    if (itype[i] == ITYPE_BRANCH_FPU)
    {
        load_regs(regs[i].regmap, bs->regmap, regs[i].was32, rs1[i], rs1[i]);
    }
    else
    {
        load_regs(regs[i].regmap, bs->regmap, regs[i].was32, rs1[i], rs2[i]);
    }
    load_regs(regs[i].regmap, bs->regmap, regs[i].was32, PREG_CYCLES, PREG_CYCLES);
    write_branch_link(i, bs->regmap);

    if (kind == ALWAYS)
    {
        leave_for_target(i);
        return;
    }
    const int cc = cycle_register(bs->regmap);
    if (kind == NEVER)
    {
        emit_addimm_and_set_flags(cpo * (ccadj[i] + 2), cc);
        const intptr_t j = emit_jcc_site(CC_NS);
        add_stub(STUB_CYCLES, j, (intptr_t)out, 0, i, (intptr_t)(int32_t)f, OUTCOME_NOT_TAKEN, 0);
        return;
    }
    const int internal = internal_branch(bs->is32, ba[i]);
    const int invert = !match_bt(bs->regmap, bs->is32, bs->dirty, ba[i]);
    int adj;
    do_cc(i, bs->regmap, &adj, 0xFFFFFFFFu, 0, invert);
    if (adj && !invert)
    {
        emit_addimm(cc, cpo * (ccadj[i] + 2 - adj), cc);
    }
    const Operands o = operands(i, bs->regmap);
    Sites s;
    emit_condition(i, o, !invert, internal, s);
    if (invert)
    {
        patch_all(s.tk, s.n_tk);
        if (adj)
        {
            emit_addimm(cc, -cpo * adj, cc);
        }
        store_regs_bt(bs->regmap, bs->is32, bs->dirty, ba[i]);
        if (internal)
        {
            load_regs_bt(bs->regmap, bs->is32, bs->dirty, ba[i]);
        }
        reach_branch_target(i, internal);
        patch_all(s.nt, s.n_nt);
    }
    else
    {
        patch_all(s.nt, s.n_nt);
        if (adj)
        {
            emit_addimm(cc, cpo * adj, cc);
        }
    }
}

/* The delay slot in the branch's register state on one path. */
void delay_slot_path(int i, const struct regstat* i_regs, uint64_t u, uint64_t uu, int with_invcode)
{
    const struct regstat* bs = &branch_regs[i];
    (void)i_regs;
    wb_invalidate(regs[i].regmap, bs->regmap, regs[i].dirty, regs[i].is32, u, uu);
    load_regs(regs[i].regmap, bs->regmap, regs[i].was32, rs1[i + 1], rs2[i + 1]);
    address_generation(i + 1, bs, NULL);
    load_regs(regs[i].regmap, bs->regmap, regs[i].was32, PREG_CYCLES, with_invcode ? PREG_INVCODE : PREG_CYCLES);
    ds_assemble(i + 1, bs);
}

void branch_in_order(int i, const struct regstat* i_regs, int kind)
{
    const struct regstat* bs = &branch_regs[i];
    const int cpo = (int)count_per_op();
    const uint32_t f = start + (uint32_t)i * 4 + 8;
    const int cop1_at_entry = cop1_usable;
    write_branch_link(i, bs->regmap);
    if (itype[i] == ITYPE_BRANCH_FPU)
    {
        cop1_usable_check(i, i_regs);
    }
    Sites s;
    if (kind == COND)
    {
        const Operands o = operands(i, i_regs->regmap);
        emit_condition(i, o, 0, 0, s);
    }
    const uint64_t u = (bs->u & ~bit(rs1[i + 1]) & ~bit(rs2[i + 1])) | 1;
    uint64_t uu = bs->uu & ~bit(us1[i + 1]) & ~bit(us2[i + 1]);
    if (!((bs->uu >> rt1[i + 1]) & 1))
    {
        uu &= ~bit(dep1[i + 1]) & ~bit(dep2[i + 1]);
    }
    uu |= 1;

    if (kind != NEVER)
    {
        patch_all(s.tk, s.n_tk);
        delay_slot_path(i, i_regs, u, uu, 1);
        leave_for_target(i);
    }
    if (itype[i] != ITYPE_BRANCH_FPU)
    {
        cop1_usable = cop1_at_entry;
    }
    if (kind == ALWAYS)
    {
        return;
    }
    patch_all(s.nt, s.n_nt);
    if (!likely[i])
    {
        delay_slot_path(i, i_regs, u, uu, 0);
    }
    intptr_t j;
    int outcome = likely[i] ? OUTCOME_NULLIFIED : OUTCOME_NOT_TAKEN;
    if (get_reg(bs->regmap, PREG_CYCLES) < 0 && !likely[i])
    {
        emit_loadreg(PREG_CYCLES, HOST_CCREG);
        emit_addimm_and_set_flags(cpo * (ccadj[i] + 2), HOST_CCREG);
        j = emit_jcc_site(CC_NS);
        add_stub(STUB_CYCLES, j, (intptr_t)out, 0, i, (intptr_t)(int32_t)f, outcome, 0);
        emit_storereg(PREG_CYCLES, HOST_CCREG);
        return;
    }
    const int8_t* map = likely[i] ? regs[i].regmap : bs->regmap;
    int cc = get_reg(map, PREG_CYCLES);
    if (cc < 0)
    {
        cc = cycle_register(map);
    }
    emit_addimm_and_set_flags(cpo * (ccadj[i] + 2), cc);
    j = emit_jcc_site(CC_NS);
    add_stub(STUB_CYCLES, j, (intptr_t)out, 0, i, (intptr_t)(int32_t)f, outcome, 0);
}

} // namespace

void cjump_assemble(int i, const struct regstat* i_regs)
{
    const int kind = branch_kind(i);
    if (ooo[i] && !likely[i])
    {
        branch_out_of_order(i, i_regs, kind);
    }
    else
    {
        branch_in_order(i, i_regs, kind);
    }
}
