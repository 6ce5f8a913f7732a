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

enum
{
    COND = 0,
    ALWAYS = 1,
    NEVER = 2
};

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
void emit_condition(int i, const Operands &o, int to_target, int internal, Sites &s)
{
    auto nt = [&](int cc) { s.nt[s.n_nt++] = emit_jcc_site(cc); };
    auto tk = [&](int cc)
    {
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
    auto decide = [&](int taken_cc)
    {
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

void patch_all(const intptr_t *sites, int n)
{
    for (int k = 0; k < n; ++k)
    {
        set_jump_target(sites[k], (intptr_t)out);
    }
}

/* A link value into register r: its host register in map, or straight into its home. */
void write_link_value(int r, const int8_t map[], uint32_t value)
{
    const int hr = get_reg(map, r);
    if (hr >= 0)
    {
        emit_movimm(value, hr);
        return;
    }
    const char *home = (const char *)&dr_hot()->regs[r];
    emit_movimm_rip(value, home);
    emit_movimm_rip((value & 0x80000000u) ? 0xFFFFFFFFu : 0, home + 4);
}

/* The link register of BLTZAL/BGEZAL and their likely forms gets the return address whatever the
   outcome. */
void write_branch_link(int i, const int8_t map[])
{
    if (itype[i] == ITYPE_BRANCH_REGIMM && rt1[i] == 31)
    {
        write_link_value(31, map, start + (uint32_t)i * 4 + 8);
    }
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
    const struct regstat *bs = &branch_regs[i];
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
    const int head = poll_loop_head(i);
    if (head >= 0 && cc == HOST_CCREG)
    {
        /* The end of a turn of a polling loop, its event taken: the counter as it is at the
           head goes to the turn's check, which adds the Count units it skips. */
        struct new_dynarec_hot_state *h = dr_hot();
        if (adj)
        {
            emit_addimm(cc, cpo * adj, cc);
        }
        emit_movimm_rip(ba[i], &h->poll_head);
        emit_movimm_rip((uint32_t)(cpo * (i + 2 - head)), &h->poll_period);
        emit_call((const void *)poll_turn_stub);
        if (adj)
        {
            emit_addimm(cc, -cpo * adj, cc);
        }
    }
    const int internal = internal_branch(bs->is32, ba[i]);
    if (internal)
    {
        load_regs_bt(bs->regmap, bs->is32, bs->dirty, ba[i]);
    }
    reach_branch_target(i, internal);
}

void branch_out_of_order(int i, const struct regstat *i_regs, int kind)
{
    const struct regstat *bs = &branch_regs[i];
    const int cpo = (int)count_per_op();
    const uint32_t f = start + (uint32_t)i * 4 + 8;
    address_generation(i + 1, i_regs, regs[i].regmap_entry);
    if (itype[i] == ITYPE_BRANCH_FPU)
    {
        cop1_usable_check(i, i_regs);
    }
    const bool slot_wrote_link = link_before_slot(i, i_regs);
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
    if (!slot_wrote_link)
    {
        write_branch_link(i, bs->regmap);
    }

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
void delay_slot_path(int i, const struct regstat *i_regs, uint64_t u, uint64_t uu, int with_invcode)
{
    const struct regstat *bs = &branch_regs[i];
    (void)i_regs;
    wb_invalidate(regs[i].regmap, bs->regmap, regs[i].dirty, regs[i].is32, u, uu);
    load_regs(regs[i].regmap, bs->regmap, regs[i].was32, rs1[i + 1], rs2[i + 1]);
    address_generation(i + 1, bs, NULL);
    load_regs(regs[i].regmap, bs->regmap, regs[i].was32, PREG_CYCLES,
              with_invcode ? PREG_INVCODE : PREG_CYCLES);
    ds_assemble(i + 1, bs);
}

void branch_in_order(int i, const struct regstat *i_regs, int kind)
{
    const struct regstat *bs = &branch_regs[i];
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
    const int8_t *map = likely[i] ? regs[i].regmap : bs->regmap;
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

void cjump_assemble(int i, const struct regstat *i_regs)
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

/* A branch or jump whose delay slot starts the next page, as it is assembled: the host registers
 * of its operands (-1 where none), three work registers (the target address goes to addr), and
 * what the branch does. to_ba: the branch goes to ba[i] whatever happens; likely_form: a not-taken
 * outcome skips the delay slot and jumps to the not-taken sites. */
struct pagespan
{
    int i;
    int op;
    uint32_t f; /* the address after the delay slot */
    const int8_t *map;
    int addr, alt, ntaddr;
    int s1l, s1h, s2l, s2h;
    bool to_ba;
    bool likely_form;
    Sites s;
};

/* Work registers: never rsp or rsi, nor a host register holding an operand or the link register
 * (whose value is written before the target is chosen). Only BLEZ and BGTZ need the third; a
 * compare of two 64-bit operands holds four of the six and leaves two. */
static void pagespan_work_registers(struct pagespan *ps)
{
    static const int order[6] = {0, 1, 2, 3, 5, 7};
    const int link = rt1[ps->i];
    auto eligible = [&](int hr)
    {
        const int c = ps->map[hr];
        return c < 0 || ((c & 63) != rs1[ps->i] && (c & 63) != rs2[ps->i] &&
                         !(link != 0 && (c & 63) == link));
    };
    auto next_after = [&](int from, int skip5)
    {
        for (int k = 0; k < 6; ++k)
        {
            const int hr = order[k];
            if (hr > from && eligible(hr) && !(skip5 && hr == 5))
            {
                return hr;
            }
        }
        return -1;
    };
    if (ps->map[5] < 0)
    {
        ps->addr = 5;
        ps->alt = next_after(-1, 1);
    }
    else
    {
        ps->addr = next_after(-1, 0);
        ps->alt = next_after(ps->addr, 1);
    }
    const bool needs_third = ps->op == 6 || ps->op == 7;
    ps->ntaddr = needs_third ? next_after(ps->alt, 1) : -1;
    if (ps->addr < 0 || ps->alt < 0 || (needs_third && ps->ntaddr < 0))
    {
        compile_fatal("No work registers for the page-spanning branch at %x", start + ps->i * 4);
    }
}

/* The operands' registers: a compare with r0 keeps the other operand first; 32-bit operands
 * have no high word. */
static void pagespan_operands_of(struct pagespan *ps, const struct regstat *i_regs)
{
    ps->s1l = get_reg(ps->map, rs1[ps->i]);
    ps->s1h = get_reg(ps->map, rs1[ps->i] | 64);
    ps->s2l = get_reg(ps->map, rs2[ps->i]);
    ps->s2h = get_reg(ps->map, rs2[ps->i] | 64);
    if (rs1[ps->i] == 0)
    {
        ps->s1l = ps->s2l;
        ps->s1h = ps->s2h;
        ps->s2l = ps->s2h = -1;
    }
    else if (rs2[ps->i] == 0)
    {
        ps->s2l = ps->s2h = -1;
    }
    if (((i_regs->is32 >> rs1[ps->i]) & 1) && ((i_regs->is32 >> rs2[ps->i]) & 1))
    {
        ps->s1h = ps->s2h = -1;
    }
}

static void pagespan_need_operand(const struct pagespan *ps)
{
    if (ps->s1l < 0)
    {
        compile_fatal("No operand register for the page-spanning branch at %x", start + ps->i * 4);
    }
}

/* JR, JALR. */
static void pagespan_jump_register(struct pagespan *ps)
{
    const int r = get_reg(ps->map, rs1[ps->i]);
    if (r < 0)
    {
        compile_fatal("No jump register for the page-spanning jump at %x", start + ps->i * 4);
    }
    emit_mov(r, ps->addr);
    if (rt1[ps->i] != 0)
    {
        write_link_value(rt1[ps->i], ps->map, ps->f);
    }
}

/* BNE/BNEL of a register with itself: never taken. */
static void pagespan_never_taken(struct pagespan *ps)
{
    emit_movimm(ps->f, ps->addr);
    if (ps->op & 0x10)
    {
        ps->likely_form = true;
        ps->s.nt[ps->s.n_nt++] = emit_jmp_site();
    }
}

/* BEQ, BNE: the target chosen by conditional moves. */
static void pagespan_equal(struct pagespan *ps)
{
    pagespan_need_operand(ps);
    if (ps->op == 4)
    {
        emit_mov2imm_compact((int)ba[ps->i], ps->addr, (int)ps->f, ps->alt);
    }
    else
    {
        emit_mov2imm_compact((int)ps->f, ps->addr, (int)ba[ps->i], ps->alt);
    }
    if (ps->s1h >= 0)
    {
        cmp_or_test(ps->s1h, ps->s2h);
        emit_cmovne_reg(ps->alt, ps->addr);
    }
    cmp_or_test(ps->s1l, ps->s2l);
    emit_cmovne_reg(ps->alt, ps->addr);
}

/* BEQL, BNEL: not taken skips the delay slot. */
static void pagespan_equal_likely(struct pagespan *ps)
{
    pagespan_need_operand(ps);
    ps->likely_form = true;
    ps->to_ba = true;
    intptr_t over = 0;
    if (ps->s1h >= 0)
    {
        cmp_or_test(ps->s1h, ps->s2h);
        if (ps->op == 0x14)
        {
            ps->s.nt[ps->s.n_nt++] = emit_jcc_site(CC_NE);
        }
        else
        {
            over = emit_jcc_site(CC_NE);
        }
    }
    cmp_or_test(ps->s1l, ps->s2l);
    ps->s.nt[ps->s.n_nt++] = emit_jcc_site(ps->op == 0x14 ? CC_NE : CC_E);
    if (over)
    {
        set_jump_target(over, (intptr_t)out);
    }
}

/* BLEZ, BGTZ: the target chosen by conditional moves. */
static void pagespan_less_equal_zero(struct pagespan *ps)
{
    pagespan_need_operand(ps);
    if (ps->op == 6)
    {
        emit_mov2imm_compact((int)ba[ps->i], ps->alt, (int)ps->f, ps->addr);
        emit_cmpimm(ps->s1l, 1);
        if (ps->s1h >= 0)
        {
            emit_mov(ps->addr, ps->ntaddr);
        }
        emit_cmov_reg(ps->s1h >= 0 ? CC_B : CC_L, ps->alt, ps->addr);
        if (ps->s1h >= 0)
        {
            emit_test(ps->s1h, ps->s1h);
            emit_cmovne_reg(ps->ntaddr, ps->addr);
            emit_cmovs_reg(ps->alt, ps->addr);
        }
    }
    else
    {
        emit_mov2imm_compact((int)ba[ps->i], ps->addr, (int)ps->f, ps->ntaddr);
        emit_cmpimm(ps->s1l, 1);
        if (ps->s1h >= 0)
        {
            emit_mov(ps->addr, ps->alt);
        }
        emit_cmov_reg(ps->s1h >= 0 ? CC_B : CC_L, ps->ntaddr, ps->addr);
        if (ps->s1h >= 0)
        {
            emit_test(ps->s1h, ps->s1h);
            emit_cmovne_reg(ps->alt, ps->addr);
            emit_cmovs_reg(ps->ntaddr, ps->addr);
        }
    }
}

/* BLEZL, BGTZL: taken leaves for ba[i], not taken skips the delay slot. */
static void pagespan_less_equal_zero_likely(struct pagespan *ps)
{
    /* BLEZL, BGTZL: taken leaves for ba[ps->i], not taken skips the delay slot. */
    pagespan_need_operand(ps);
    ps->likely_form = true;
    ps->to_ba = true;
    intptr_t taken = 0;
    if (ps->s1h >= 0)
    {
        emit_test(ps->s1h, ps->s1h);
        if (ps->op == 0x16)
        {
            taken = emit_jcc_site(CC_S);
            ps->s.nt[ps->s.n_nt++] = emit_jcc_site(CC_NE);
        }
        else
        {
            ps->s.nt[ps->s.n_nt++] = emit_jcc_site(CC_S);
            taken = emit_jcc_site(CC_NE);
        }
    }
    emit_cmpimm(ps->s1l, 1);
    const bool u = ps->s1h >= 0;
    ps->s.nt[ps->s.n_nt++] =
        emit_jcc_site(ps->op == 0x16 ? (u ? CC_AE : CC_GE) : (u ? CC_B : CC_L));
    if (taken)
    {
        set_jump_target(taken, (intptr_t)out);
    }
}

/* The sign tests: bit 0 of the rt field selects >= 0, bit 1 the likely form, bit 4 the
 * link. */
static void pagespan_sign_test(struct pagespan *ps)
{
    /* The sign tests: bit 0 of the rt field selects >= 0, bit 1 the likely form, bit 4 the
     * link. */
    const int sub = opcode2[ps->i];
    const bool ge = (sub & 1) != 0;
    if (sub & 0x10)
    {
        /* The instruction's type is the span's, not a REGIMM branch's, so the link is written
         * here rather than by write_branch_link. */
        write_link_value(31, ps->map, ps->f);
    }
    if (sub & 2)
    {
        ps->likely_form = true;
        ps->to_ba = true;
        if (rs1[ps->i] == 0)
        {
            if (!ge)
            {
                ps->s.nt[ps->s.n_nt++] = emit_jmp_site();
            }
        }
        else
        {
            pagespan_need_operand(ps);
            const int r = ps->s1h >= 0 ? ps->s1h : ps->s1l;
            emit_test(r, r);
            ps->s.nt[ps->s.n_nt++] = emit_jcc_site(ge ? CC_S : CC_NS);
        }
    }
    else if (rs1[ps->i] == 0)
    {
        if (ge)
        {
            ps->to_ba = true;
        }
        else
        {
            emit_movimm(ps->f, ps->addr);
        }
    }
    else
    {
        pagespan_need_operand(ps);
        const int r = ps->s1h >= 0 ? ps->s1h : ps->s1l;
        emit_mov2imm_compact((int)ba[ps->i], ps->alt, (int)ps->f, ps->addr);
        emit_test(r, r);
        emit_cmov_reg(ge ? CC_NS : CC_S, ps->alt, ps->addr);
    }
}

/* BC1F, BC1T, BC1FL, BC1TL. */
static void pagespan_fpu(struct pagespan *ps)
{
    pagespan_need_operand(ps);
    const int kind = (int)((source[ps->i] >> 16) & 3);
    if (kind == 0)
    {
        emit_mov2imm_compact((int)ba[ps->i], ps->addr, (int)ps->f, ps->alt);
    }
    else if (kind == 1)
    {
        emit_mov2imm_compact((int)ba[ps->i], ps->alt, (int)ps->f, ps->addr);
    }
    emit_testimm(ps->s1l, 0x800000);
    if (kind < 2)
    {
        emit_cmovne_reg(ps->alt, ps->addr);
    }
    else
    {
        ps->likely_form = true;
        ps->to_ba = true;
        ps->s.nt[ps->s.n_nt++] = emit_jcc_site(kind == 2 ? CC_NE : CC_E);
    }
}

/* The block ends here: the target goes to rbp, and the exit stubs are linked at run time by
 * the delay-slot linker. */
static void pagespan_exit(struct pagespan *ps)
{
    wb_dirtys(regs[ps->i].regmap, regs[ps->i].is32, regs[ps->i].dirty);
    if (ps->to_ba)
    {
        emit_movimm(ba[ps->i], HOST_BTREG);
    }
    else if (ps->addr != HOST_BTREG)
    {
        emit_mov(ps->addr, HOST_BTREG);
    }
    const intptr_t site = emit_jmp_site();
    set_jump_target(site, (intptr_t)out);
    emit_extjump_ds(site, start + (uint32_t)ps->i * 4 + 5);
    if (ps->likely_form && ps->s.n_nt > 0)
    {
        patch_all(ps->s.nt, ps->s.n_nt);
        wb_dirtys(regs[ps->i].regmap, regs[ps->i].is32, regs[ps->i].dirty);
        const intptr_t nt_site = emit_jmp_site();
        set_jump_target(nt_site, (intptr_t)out);
        emit_extjump(nt_site, ps->f);
    }
}

/* A branch or jump whose delay slot starts the next page: the block ends with the branch. Its
   target goes to rbp and execution continues at the next page's delay-slot entry (its first
   address + 1), which runs the delay slot and then leaves for rbp. A likely branch not taken
   leaves for the instruction after the delay slot instead. */
void pagespan_assemble(int i, const struct regstat *i_regs)
{
    struct pagespan ps;
    ps.i = i;
    ps.op = opcode[i];
    ps.f = start + (uint32_t)i * 4 + 8;
    ps.map = i_regs->regmap;
    ps.to_ba = false;
    ps.likely_form = false;
    pagespan_work_registers(&ps);
    pagespan_operands_of(&ps, i_regs);

    load_regs(regs[i].regmap_entry, regs[i].regmap, regs[i].was32, PREG_CYCLES, PREG_CYCLES);
    emit_addimm(HOST_CCREG, (int)count_per_op() * (ccadj[i] + 2), HOST_CCREG);

    const int op = ps.op;
    if (op == 2)
    {
        ps.to_ba = true;
    }
    else if (op == 3)
    {
        write_link_value(31, ps.map, ps.f);
        ps.to_ba = true;
    }
    else if (op == 0)
    {
        pagespan_jump_register(&ps);
    }
    else if ((op & 0x3E) == 0x04 && rs1[i] == rs2[i] && !(op & 1))
    {
        ps.to_ba = true; /* BEQ/BEQL of a register with itself */
    }
    else if ((op & 0x3E) == 0x04 && rs1[i] == rs2[i])
    {
        pagespan_never_taken(&ps);
    }
    else if (op == 4 || op == 5)
    {
        pagespan_equal(&ps);
    }
    else if (op == 0x14 || op == 0x15)
    {
        pagespan_equal_likely(&ps);
    }
    else if (op == 6 || op == 7)
    {
        pagespan_less_equal_zero(&ps);
    }
    else if (op == 0x16 || op == 0x17)
    {
        pagespan_less_equal_zero_likely(&ps);
    }
    else if (op == 1)
    {
        pagespan_sign_test(&ps);
    }
    else
    {
        pagespan_fpu(&ps);
    }
    pagespan_exit(&ps);
}

/* A delay slot that reads or writes the register its jump links sees the link, which the jump
   writes first: the link goes into the slot's copy of the register before the slot runs.
   Answers whether the slot writes it (then the slot's value stands). */
bool link_before_slot(int i, const struct regstat *i_regs)
{
    const int link = rt1[i];
    /* (JALR linking its own jump register is left as it is: the manual rules it out.) */
    if (link == 0 || link == rs1[i] ||
        (rs1[i + 1] != link && rs2[i + 1] != link && rt1[i + 1] != link && rt2[i + 1] != link))
    {
        return false;
    }
    const uint32_t value = start + (uint32_t)i * 4 + 8;
    const int hr = get_reg(i_regs->regmap, link);
    if (hr >= 0)
    {
        emit_movimm(value, hr);
    }
    const int upper = get_reg(i_regs->regmap, link | 64);
    if (upper >= 0)
    {
        emit_movimm((value & 0x80000000u) ? 0xFFFFFFFFu : 0, upper);
    }
    const char *home = (const char *)&dr_hot()->regs[link];
    emit_movimm_rip(value, home);
    emit_movimm_rip((value & 0x80000000u) ? 0xFFFFFFFFu : 0, home + 4);
    return rt1[i + 1] == link || rt2[i + 1] == link;
}
