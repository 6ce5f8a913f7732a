/* Integer instructions: three-register ALU, immediates, shifts, HI/LO moves, multiply and divide.
 * 64-bit values live in two host registers (lower under code r, upper under r + 64). */

#include "device/r4300/new_dynarec/x64/assem_x64.h"

#include <initializer_list>

/* Value of register r into t: a move from its host register s, or a load from its home. */
static void load_into(int r, int s, int t)
{
    if (s >= 0)
    {
        if (s != t)
        {
            emit_mov(s, t);
        }
    }
    else
    {
        emit_loadreg(r, t);
    }
}

// Passes hr through unchanged. A missing register is reported as a fatal compile error with the
// guest address start + i * 4, so i = 3 names start + 12. It suits operands that the sequence
// can't fetch from their homes; load_into serves the ones it can.
static int need(int hr, int i)
{
    if (hr < 0)
    {
        compile_fatal("Operand without a register at %x", start + i * 4);
    }
    return hr;
}

/* The host register of instruction i's target, or -1 where it writes r0 or its target is not
 * allocated (nothing to assemble). */
static int target_register(const int8_t *map, int i)
{
    return rt1[i] == 0 ? -1 : get_reg(map, rt1[i]);
}

// Copies the low half of rs1, and the upper half where the target has a register for it. Each half
// may come from a register or from its home, so an unallocated source is no error here.
void mov_assemble(int i, const struct regstat *i_regs)
{
    const int8_t *map = i_regs->regmap;
    const int tl = target_register(map, i);
    if (tl < 0)
    {
        return;
    }
    const int th = get_reg(map, rt1[i] | 64);
    load_into(rs1[i], get_reg(map, rs1[i]), tl);
    if (th >= 0)
    {
        load_into(rs1[i] | 64, get_reg(map, rs1[i] | 64), th);
    }
}

/* Set-on-condition sequences: flags must survive until the cmov or adc. */
static void set_if_less32(int a, int b, int t, int carry)
{
    // A target that is neither operand can be cleared before the compare. Otherwise clearing it
    // first would destroy an operand, so it is zeroed after the compare with emit_movimm, which
    // has to leave the flags alone.
    if (t != a && t != b)
    {
        emit_zeroreg(t);
        emit_cmp(a, b);
    }
    else
    {
        emit_cmp(a, b);
        emit_movimm(0, t);
    }
    if (carry)
    {
        // Unsigned: the compare leaves its borrow in the carry flag, and adding 0 with carry turns
        // that into the result. For a = 3, b = 5 the borrow is 1, so t = 0 + 0 + 1 = 1.
        emit_adcimm(0, t);
    }
    else
    {
        // Signed: cmov has no immediate form, so the 1 is read from memory. When a is not less
        // than b, t keeps its 0.
        emit_cmovl_mem(&const_one, t);
    }
}

// t = 1 if s > 0 as a signed number, else 0. Comparing with 1 makes zero and negative values
// "less", and those replace the 1 by 0. s is read before t is written, so both may be the same
// register.
static void set_gz32(int s, int t)
{
    emit_cmpimm(s, 1);
    emit_movimm(1, t);
    emit_cmovl_mem(&const_zero, t);
}

// t = 1 if s is not zero. Unsigned, s - 1 borrows just for s = 0, and the borrow is taken off the
// 1: s = 0 gives 1 - 0 - 1 = 0, s = 7 gives 1. t may be s.
static void set_nz32(int s, int t)
{
    emit_cmpimm(s, 1);
    emit_movimm(1, t);
    emit_sbbimm(0, t);
}

// Compares 64-bit a with b by subtracting: the low halves give a borrow, and the sbb on the upper
// halves leaves the flags of the whole subtraction. t is scratch for the upper difference, so it
// must not be bh, which is read after t is overwritten. For a = 0x1_00000000 and b = 0xFFFFFFFF
// the low halves borrow, 1 - 0 - 1 = 0 borrows nothing, and t ends as 0.
static void set_if_less64_32(int ah, int al, int bh, int bl, int t, int carry)
{
    emit_cmp(al, bl);
    emit_mov(ah, t);
    emit_sbb(t, bh, t);
    // The difference itself is dropped. This has to be a flag-preserving move, since the adc or
    // cmov below still reads the sbb's flags.
    emit_movimm(0, t);
    if (carry)
    {
        emit_adcimm(0, t);
    }
    else
    {
        emit_cmovl_mem(&const_one, t);
    }
}

// t = a | b, with the OR as the last instruction so that its zero flag is there for the caller. If
// t is b, a is ORed into it, because copying a to t first would lose b.
static void or_and_set_flags(int a, int b, int t)
{
    if (t == b)
    {
        emit_or(t, a, t);
    }
    else
    {
        if (t != a)
        {
            emit_mov(a, t);
        }
        emit_or(t, b, t);
    }
}

// The OR leaves t = 0 exactly when the 64-bit value is zero, so t needs no clearing and the cmov
// only has to replace a nonzero mix of bits by 1.
static void set_nz64_32(int sh, int sl, int t)
{
    or_and_set_flags(sh, sl, t);
    emit_cmovne_mem(&const_one, t);
}

// Starts from "low half not zero" and corrects it by the upper half: nonzero gives 1, then
// negative gives 0. The negative case must come last, as a negative upper half is nonzero too. sh
// = 0xFFFFFFFF goes to 1 and then 0; sh = 0 with sl = 0x80000000 stays 1. t must not be sh, which
// is tested after t is written.
static void set_gz64_32(int sh, int sl, int t)
{
    set_nz32(sl, t);
    emit_test(sh, sh);
    emit_cmovne_mem(&const_one, t);
    emit_cmovs_mem(&const_zero, t);
}

// s1 - s2 in two halves, in a form chosen by which source the target overlays. In each form the
// carry or borrow of the low half must reach the upper half undisturbed.
static void sub64_32(int s1l, int s1h, int s2l, int s2h, int tl, int th)
{
    if (tl == s1l && th == s1h)
    {
        emit_sub(tl, s2l, tl);
        emit_sbb(th, s2h, th);
    }
    else if (tl == s2l && th == s2h)
    {
        // The target holds the subtrahend, so it is negated in place and s1 is added. The neg sets
        // carry if the low half was nonzero, and the adc of -1 followed by the NOT gives the upper
        // half of -s2. NOT leaves flags alone, so the carry of the low add survives it. For 5 - 3:
        // low 0xFFFFFFFD, th = 0 - 1 + 1 = 0; adding 5 gives 2 with carry; NOT gives 0xFFFFFFFF,
        // and + 0 + 1 = 0.
        emit_neg(tl, tl);
        emit_adcimm(-1, th);
        emit_add(tl, s1l, tl);
        emit_not(th, th);
        emit_adc(th, s1h, th);
    }
    else
    {
        // Copies s1 and subtracts from the copy. The move between the sub and the sbb keeps the
        // borrow. tl must differ from s1h, s2l and s2h, and th from s2h, because these are read
        // after the target half is overwritten.
        emit_mov(s1l, tl);
        emit_sub(tl, s2l, tl);
        emit_mov(s1h, th);
        emit_sbb(th, s2h, th);
    }
}

/* The operands of an ALU instruction: its index, the host registers of the target (low, high) and
 * of the two sources (-1 where unallocated or r0), the sources' numbers and whether both were
 * 32-bit. */
struct alu_operands
{
    int i;
    int op;
    // Zero means r0. The host registers below are -1 both for r0 and for a missing allocation, so
    // the assemblers test these numbers to tell the two apart.
    int a, b;
    int tl, th;
    int s1l, s1h, s2l, s2h;
    int both32;
};

/* tl = -rs2, from its host register or from its home. */
static void negate_into(const struct alu_operands *o, void (*neg)(int, int))
{
    // The caller picks neg: emit_negs where an upper half goes on from the carry, emit_neg where
    // the flags don't matter.
    if (o->s2l >= 0)
    {
        neg(o->s2l, o->tl);
    }
    else
    {
        emit_loadreg(o->b, o->tl);
        neg(o->tl, o->tl);
    }
}

/* ADD, ADDU, SUB and SUBU: 32-bit results. */
static void alu_add32(const struct alu_operands *o)
{
    // Bit 1 of the function code separates subtract from add: 0x22 and 0x23 have it, 0x20 and 0x21
    // don't. alu_add64 uses the same bit for 0x2E and 0x2F.
    const int sub = o->op & 2;
    if (o->a && o->b)
    {
        // With two real sources both must be in registers. If one is r0 the operation shrinks to a
        // copy or a negation, which can also start from the source's home.
        if (sub)
        {
            emit_sub(need(o->s1l, o->i), need(o->s2l, o->i), o->tl);
        }
        else
        {
            emit_add(need(o->s1l, o->i), need(o->s2l, o->i), o->tl);
        }
    }
    else if (o->a)
    {
        load_into(o->a, o->s1l, o->tl);
    }
    else if (o->b)
    {
        if (sub)
        {
            negate_into(o, emit_neg);
        }
        else
        {
            load_into(o->b, o->s2l, o->tl);
        }
    }
    else
    {
        emit_zeroreg(o->tl);
    }
}

/* DADD, DADDU, DSUB and DSUBU: 64-bit results, the high word only where it is allocated. */
static void alu_add64(const struct alu_operands *o)
{
    const int sub = o->op & 2;
    if (o->a && o->b)
    {
        if (o->th >= 0)
        {
            if (sub)
            {
                sub64_32(need(o->s1l, o->i), need(o->s1h, o->i), need(o->s2l, o->i),
                         need(o->s2h, o->i), o->tl, o->th);
            }
            else
            {
                // The adc takes the carry of this add, so nothing that changes flags may come
                // between them.
                emit_adds(need(o->s1l, o->i), need(o->s2l, o->i), o->tl);
                emit_adc(need(o->s1h, o->i), need(o->s2h, o->i), o->th);
            }
        }
        else if (sub)
        {
            // The low half of a sum or difference doesn't depend on the upper halves, so without a
            // register for the upper half the low operation is enough.
            emit_subs(need(o->s1l, o->i), need(o->s2l, o->i), o->tl);
        }
        else
        {
            emit_adds(need(o->s1l, o->i), need(o->s2l, o->i), o->tl);
        }
    }
    else if (o->a)
    {
        load_into(o->a, o->s1l, o->tl);
        if (o->th >= 0)
        {
            load_into(o->a | 64, o->s1h, o->th);
        }
    }
    else if (o->b)
    {
        if (sub)
        {
            // Forms -rt across both halves. The negation leaves carry set if the low half was
            // nonzero, and loading the upper half must not disturb it. For rt = 1 the low half is
            // 0xFFFFFFFF with carry, the upper half 0 - 1 + 1 = 0, and NOT makes it 0xFFFFFFFF.
            negate_into(o, emit_negs);
            if (o->th >= 0)
            {
                load_into(o->b | 64, o->s2h, o->th);
                emit_adcimm(-1, o->th);
                emit_not(o->th, o->th);
            }
        }
        else
        {
            load_into(o->b, o->s2l, o->tl);
            if (o->th >= 0)
            {
                load_into(o->b | 64, o->s2h, o->th);
            }
        }
    }
    else
    {
        emit_zeroreg(o->tl);
        if (o->th >= 0)
        {
            emit_zeroreg(o->th);
        }
    }
}

/* SLT and SLTU: a 32-bit compare where both sources were 32-bit, else a 64-bit one. */
static void alu_set_less(const struct alu_operands *o)
{
    const int carry = o->op == 0x2B;
    const int i = o->i;
    // If either source may hold a true 64-bit value, the upper halves decide as well and need
    // registers.
    const bool wide = !o->both32;
    if (!o->a && !o->b)
    {
        emit_zeroreg(o->tl);
    }
    else if (o->a && o->b)
    {
        if (wide)
        {
            set_if_less64_32(need(o->s1h, i), need(o->s1l, i), need(o->s2h, i), need(o->s2l, i),
                             o->tl, carry);
        }
        else
        {
            set_if_less32(need(o->s1l, i), need(o->s2l, i), o->tl, carry);
        }
    }
    else if (!o->b)
    {
        /* rs < 0: its sign bit; unsigned, never. */
        if (carry)
        {
            emit_zeroreg(o->tl);
        }
        else
        {
            // Moves the sign bit down to bit 0: 0x80000000 >> 31 = 1. For a 64-bit source the sign
            // sits in the upper half.
            emit_shrimm(need(wide ? o->s1h : o->s1l, i), 31, o->tl);
        }
    }
    else if (carry)
    {
        /* 0 < rt unsigned: rt is not zero. */
        if (wide)
        {
            set_nz64_32(need(o->s2h, i), need(o->s2l, i), o->tl);
        }
        else
        {
            set_nz32(need(o->s2l, i), o->tl);
        }
    }
    else if (wide)
    {
        set_gz64_32(need(o->s2h, i), need(o->s2l, i), o->tl);
    }
    else
    {
        set_gz32(need(o->s2l, i), o->tl);
    }
}

/* AND, OR, XOR and NOR: the high word only where it is allocated and a source was 64-bit. */
static void alu_logic(const struct alu_operands *o)
{
    // When this is false th is left untouched, even if it has a register.
    const int wide = o->th >= 0 && !o->both32;
    if (o->a && o->b)
    {
        switch (o->op)
        {
            case 0x24:
                emit_and(need(o->s1l, o->i), need(o->s2l, o->i), o->tl);
                if (wide)
                {
                    emit_and(need(o->s1h, o->i), need(o->s2h, o->i), o->th);
                }
                break;
            case 0x25:
            case 0x27:
                emit_or(need(o->s1l, o->i), need(o->s2l, o->i), o->tl);
                if (wide)
                {
                    emit_or(need(o->s1h, o->i), need(o->s2h, o->i), o->th);
                }
                if (o->op == 0x27)
                {
                    emit_not(o->tl, o->tl);
                    if (wide)
                    {
                        emit_not(o->th, o->th);
                    }
                }
                break;
            default:
                emit_xor(need(o->s1l, o->i), need(o->s2l, o->i), o->tl);
                if (wide)
                {
                    emit_xor(need(o->s1h, o->i), need(o->s2h, o->i), o->th);
                }
                break;
        }
    }
    else if (o->a || o->b)
    {
        // One operand is r0: AND gives zero, OR and XOR give the other operand x unchanged, and
        // NOR gives its complement.
        const int x = o->a ? o->a : o->b;
        const int xl = o->a ? o->s1l : o->s2l;
        const int xh = o->a ? o->s1h : o->s2h;
        if (o->op == 0x24)
        {
            emit_zeroreg(o->tl);
            if (wide)
            {
                emit_zeroreg(o->th);
            }
        }
        else
        {
            load_into(x, xl, o->tl);
            if (wide)
            {
                load_into(x | 64, xh, o->th);
            }
            if (o->op == 0x27)
            {
                emit_not(o->tl, o->tl);
                if (wide)
                {
                    emit_not(o->th, o->th);
                }
            }
        }
    }
    else
    {
        // Both operands are r0, so NOR yields all ones and the other three yield zero.
        if (o->op == 0x27)
        {
            emit_movimm(0xFFFFFFFFu, o->tl);
            if (wide)
            {
                emit_movimm(0xFFFFFFFFu, o->th);
            }
        }
        else
        {
            emit_zeroreg(o->tl);
            if (wide)
            {
                emit_zeroreg(o->th);
            }
        }
    }
}

// Gathers the operands of instruction i and hands them to one of four helpers by function code; a
// code outside 0x20-0x2F emits nothing. 0x23, for example, goes to alu_add32, which sees bit 1 set
// and subtracts.
void alu_assemble(int i, const struct regstat *i_regs)
{
    const int8_t *map = i_regs->regmap;
    const int tl = target_register(map, i);
    if (tl < 0)
    {
        return;
    }
    struct alu_operands o;
    o.i = i;
    o.op = opcode2[i];
    o.a = rs1[i];
    o.b = rs2[i];
    o.tl = tl;
    o.th = get_reg(map, rt1[i] | 64);
    o.s1l = o.a ? get_reg(map, o.a) : -1;
    o.s1h = o.a ? get_reg(map, o.a | 64) : -1;
    o.s2l = o.b ? get_reg(map, o.b) : -1;
    o.s2h = o.b ? get_reg(map, o.b | 64) : -1;
    // was32 is indexed by guest register number, unlike isconst and wasconst in imm16_assemble,
    // which are indexed by host register.
    o.both32 = ((i_regs->was32 >> o.a) & 1) && ((i_regs->was32 >> o.b) & 1);

    if (o.op >= 0x20 && o.op <= 0x23)
    {
        alu_add32(&o);
    }
    else if (o.op >= 0x2C && o.op <= 0x2F)
    {
        alu_add64(&o);
    }
    else if (o.op == 0x2A || o.op == 0x2B)
    {
        alu_set_less(&o);
    }
    else if (o.op >= 0x24 && o.op <= 0x27)
    {
        alu_logic(&o);
    }
}

// Assembles LUI and the add, compare and logic instructions with an immediate. Known constants are
// folded at compile time; a source without a register is mostly loaded into the target and worked
// on there.
void imm16_assemble(int i, const struct regstat *i_regs)
{
    const int8_t *map = i_regs->regmap;
    if (rt1[i] == 0)
    {
        return;
    }
    const int t = get_reg(map, rt1[i]);
    if (t < 0)
    {
        return;
    }
    const int th = get_reg(map, rt1[i] | 64);
    const int s1l = rs1[i] ? get_reg(map, rs1[i]) : -1;
    const int s1h = rs1[i] ? get_reg(map, rs1[i] | 64) : -1;
    const int v = imm[i];
    const int op = opcode[i];
    // Set when the target's value is already tracked as a constant. The cases that test it emit
    // nothing.
    const int tconst = (i_regs->isconst >> t) & 1;
    // The source's value before the instruction is known, so sval can be folded with the
    // immediate. sval means nothing without this flag.
    const int sconst = s1l >= 0 && ((i_regs->wasconst >> s1l) & 1);
    const uint32_t sval = s1l >= 0 ? (uint32_t)constmap[i][s1l] : 0;

    switch (op)
    {
        case 0x0F: /* LUI */
            if (!tconst)
            {
                emit_movimm((uint32_t)v << 16, t);
            }
            return;
        case 0x08:
        case 0x09: /* ADDI, ADDIU */
            if (tconst)
            {
                return;
            }
            if (rs1[i] == 0)
            {
                emit_movimm((uint32_t)v, t);
            }
            else if (s1l >= 0 && sconst)
            {
                // Unsigned arithmetic wraps as the 32-bit add would: 0xFFFFFFFF + 1 gives 0.
                emit_movimm(sval + (uint32_t)v, t);
            }
            else if (s1l >= 0)
            {
                emit_addimm(s1l, v, t);
            }
            else
            {
                // If the target's host register already held rs1 on entry, the load is left out.
                // The other cases that work in place make the same test.
                if (i_regs->regmap_entry[t] != rs1[i])
                {
                    emit_loadreg(rs1[i], t);
                }
                emit_addimm(t, v, t);
            }
            return;
        case 0x18:
        case 0x19: /* DADDI, DADDIU */
            if (rs1[i] == 0)
            {
                emit_movimm((uint32_t)v, t);
                if (th >= 0)
                {
                    // Sign-extends the immediate into the upper half: 0 for v >= 0, 0xFFFFFFFF for
                    // v < 0.
                    emit_movimm((uint32_t)(v >> 31), th);
                }
            }
            else if (th >= 0)
            {
                const int sl = need(s1l, i), sh = need(s1h, i);
                if (t != sl || th != sh)
                {
                    emit_mov(sh, th);
                    emit_mov(sl, t);
                }
                // Adds the sign-extended immediate over both halves, the carry linking them.
                // 0xFFFFFFFF + 1 gives low 0 with carry and high 0 + 0 + 1 = 1; 0x1_00000000 - 1
                // gives low 0xFFFFFFFF without carry and high 1 - 1 + 0 = 0.
                emit_addimm_and_set_flags(v, t);
                emit_adcimm(v >> 31, th);
            }
            else if (s1l >= 0)
            {
                emit_addimm(s1l, v, t);
            }
            else
            {
                if (i_regs->regmap_entry[t] != rs1[i])
                {
                    emit_loadreg(rs1[i], t);
                }
                emit_addimm(t, v, t);
            }
            return;
        case 0x0A:
        case 0x0B: /* SLTI, SLTIU */
        {
            const int sltiu = op == 0x0B;
            if (rs1[i] == 0)
            {
                // 0 < v is settled at compile time. Unsigned, a negative v counts as a huge
                // number, so every v but 0 gives 1.
                const int one = sltiu ? (v != 0) : (v > 0);
                if (one)
                {
                    emit_movimm(1, t);
                }
                else
                {
                    emit_zeroreg(t);
                }
                return;
            }
            // Without an upper register, or with a source known to be 32-bit, the low half alone
            // decides.
            if (s1h < 0 || ((i_regs->was32 >> rs1[i]) & 1))
            {
                int src = s1l;
                if (src < 0)
                {
                    if (i_regs->regmap_entry[t] != rs1[i])
                    {
                        emit_loadreg(rs1[i], t);
                    }
                    src = t;
                }
                if (sltiu)
                {
                    emit_sltiu32(src, v, t);
                }
                else
                {
                    emit_slti32(src, v, t);
                }
                return;
            }
            const int sl = need(s1l, i);
            // The unsigned compare of the low halves is right as long as the upper half equals the
            // immediate's sign extension. The code below overrides it when the upper halves
            // differ. s1h is still needed then, so t must not be s1h.
            emit_sltiu32(sl, v, t);
            if (v >= 0)
            {
                // The immediate's upper half is 0. A nonzero upper half makes the source larger,
                // unless the compare is signed and the source negative, so that correction has to
                // come second. With v = 5 and 0x1_00000002 the low compare gives 1, and the
                // nonzero upper half turns it into 0.
                emit_test(s1h, s1h);
                emit_cmovne_mem(&const_zero, t);
                if (!sltiu)
                {
                    emit_cmovs_mem(&const_one, t);
                }
            }
            else
            {
                // The immediate's upper half is all ones. Unsigned, any other upper half is
                // smaller and gives 1. Signed, a different one first gives 0, and then 1 if it is
                // below -1, as 0xFFFFFFFE is.
                emit_cmpimm(s1h, -1);
                if (sltiu)
                {
                    emit_cmovne_mem(&const_one, t);
                }
                else
                {
                    emit_cmovne_mem(&const_zero, t);
                    emit_cmovl_mem(&const_one, t);
                }
            }
            return;
        }
        case 0x0C: /* ANDI */
            if (tconst)
            {
                return;
            }
            if (rs1[i] == 0)
            {
                emit_zeroreg(t);
            }
            else if (s1l < 0)
            {
                if (i_regs->regmap_entry[t] != rs1[i])
                {
                    emit_loadreg(rs1[i], t);
                }
                emit_andimm(t, v, t);
            }
            else if (sconst)
            {
                emit_movimm(sval & (uint32_t)v, t);
            }
            else
            {
                emit_andimm(s1l, v, t);
            }
            // The immediate is zero-extended, so AND clears the upper half whatever the source
            // held.
            if (th >= 0)
            {
                emit_zeroreg(th);
            }
            return;
        case 0x0D:
        case 0x0E: /* ORI, XORI */
        {
            if (tconst)
            {
                return;
            }
            const int xo = op == 0x0E;
            if (rs1[i] == 0)
            {
                emit_movimm((uint32_t)v, t);
                if (th >= 0)
                {
                    emit_zeroreg(th);
                }
                return;
            }
            // OR and XOR with a zero-extended immediate leave the upper half as it was, so it is
            // just copied.
            if (th >= 0)
            {
                load_into(rs1[i] | 64, s1h, th);
            }
            if (s1l < 0)
            {
                if (i_regs->regmap_entry[t] != rs1[i])
                {
                    emit_loadreg(rs1[i], t);
                }
                if (xo)
                {
                    emit_xorimm(t, v, t);
                }
                else
                {
                    emit_orimm(t, v, t);
                }
            }
            else if (sconst)
            {
                emit_movimm(xo ? (sval ^ (uint32_t)v) : (sval | (uint32_t)v), t);
            }
            else if (xo)
            {
                emit_xorimm(s1l, v, t);
            }
            else
            {
                emit_orimm(s1l, v, t);
            }
            return;
        }
        default:
            return;
    }
}

// Shifts by a constant. Codes up to 3 are the 32-bit forms, 0x38-0x3B shift a register pair by
// less than 32, and 0x3C-0x3F shift by 32 or more, where a half moves over whole. imm holds the
// full count for the last group, 32 included.
void shiftimm_assemble(int i, const struct regstat *i_regs)
{
    const int8_t *map = i_regs->regmap;
    if (rt1[i] == 0)
    {
        return;
    }
    const int tl = get_reg(map, rt1[i]);
    const int th = get_reg(map, rt1[i] | 64);
    const int s1l = rs1[i] ? get_reg(map, rs1[i]) : -1;
    const int s1h = rs1[i] ? get_reg(map, rs1[i] | 64) : -1;
    const int n = imm[i];
    const int op = opcode2[i];
    if (op <= 3)
    {
        if (tl < 0 || op == 1)
        {
            return;
        }
        if (rs1[i] == 0)
        {
            emit_zeroreg(tl);
            return;
        }
        int src = s1l;
        if (src < 0)
        {
            if (i_regs->regmap_entry[tl] != rs1[i])
            {
                emit_loadreg(rs1[i], tl);
            }
            src = tl;
        }
        // A shift by zero is a plain copy, and no code at all when source and target share a
        // register.
        if (n == 0)
        {
            if (src != tl)
            {
                emit_mov(src, tl);
            }
        }
        else if (op == 0)
        {
            emit_shlimm(src, n, tl);
        }
        else if (op == 2)
        {
            emit_shrimm(src, n, tl);
        }
        else
        {
            emit_sarimm(src, n, tl);
        }
        return;
    }
    if (op == 0x38 || op == 0x3A || op == 0x3B)
    {
        if (tl < 0)
        {
            return;
        }
        if (rs1[i] == 0)
        {
            emit_zeroreg(tl);
            if (th >= 0)
            {
                emit_zeroreg(th);
            }
            return;
        }
        const int sl = need(s1l, i), sh = need(s1h, i);
        if (n == 0)
        {
            if (sl != tl)
            {
                emit_mov(sl, tl);
            }
            if (th >= 0 && sh != th)
            {
                emit_mov(sh, th);
            }
            return;
        }
        if (op == 0x38)
        {
            // The upper half goes first because it takes its low n bits from the top of sl, which
            // the low shift overwrites if tl is sl. With n = 4, sh = 0 and sl = 0xF0000000, th
            // becomes 0xF and tl 0.
            if (th >= 0)
            {
                emit_shldimm(sh, sl, n, th);
            }
            emit_shlimm(sl, n, tl);
        }
        else
        {
            // Right shifts go the other way round: the low half needs the bottom bits of sh before
            // th may overwrite it. With n = 4, sh = 1 and sl = 0, tl becomes 0x10000000 and th 0.
            emit_shrdimm(sl, sh, n, tl);
            if (th >= 0)
            {
                if (op == 0x3A)
                {
                    emit_shrimm(sh, n, th);
                }
                else
                {
                    emit_sarimm(sh, n, th);
                }
            }
        }
        return;
    }
    if (op == 0x3C) /* DSLL32 */
    {
        if (tl < 0 && th < 0)
        {
            return;
        }
        if (rs1[i] == 0)
        {
            if (tl >= 0)
            {
                emit_zeroreg(tl);
            }
            if (th >= 0)
            {
                emit_zeroreg(th);
            }
            return;
        }
        const int sl = need(s1l, i);
        // The upper half is the low source shifted by n - 32: n = 40 leaves a shift of 8, n = 32
        // just the move. It must be done before tl is cleared, since tl may be the source
        // register.
        if (th >= 0)
        {
            if (sl != th)
            {
                emit_mov(sl, th);
            }
            if (n > 32)
            {
                emit_shlimm(th, n & 31, th);
            }
        }
        if (tl >= 0)
        {
            emit_zeroreg(tl);
        }
        return;
    }
    if (op == 0x3E || op == 0x3F) /* DSRL32, DSRA32 */
    {
        if (tl < 0)
        {
            return;
        }
        if (rs1[i] == 0)
        {
            emit_zeroreg(tl);
            if (th >= 0)
            {
                emit_zeroreg(th);
            }
            return;
        }
        const int sh = need(s1h, i);
        // The low half is the upper source shifted by n - 32. It is copied out before th is
        // cleared, as th may be the same register as sh.
        if (sh != tl)
        {
            emit_mov(sh, tl);
        }
        if (op == 0x3E)
        {
            if (th >= 0)
            {
                emit_zeroreg(th);
            }
            if (n > 32)
            {
                emit_shrimm(tl, n & 31, tl);
            }
        }
        else if (n > 32)
        {
            // The arithmetic shift brings in copies of the sign: sh = 0x80000000 with n = 36
            // shifts by 4 and gives 0xF8000000.
            emit_sarimm(tl, n & 31, tl);
        }
    }
}

/* Shifts by a register: the value is shifted in r15 (64 bits for the doubleword forms) with the
   count in cl; rcx is kept intact around the shift when it holds something else. */
static void shift_r15_cl(int op, int wide)
{
    int n;
    // n is the opcode extension in the reg field of ModRM that selects the shift under opcode D3:
    // 4 is shl, 5 shr, 7 sar. The low two bits of op choose it alike for the 32-bit and doubleword
    // forms.
    switch (op & 3)
    {
        case 0:
            n = 4;
            break;
        case 2:
            n = 5;
            break;
        default:
            n = 7;
            break;
    }
    // REX.W selects the 64-bit shift, and the B bit reaches r15. The processor masks cl to 5 bits,
    // or 6 with REX.W, as MIPS does with its counts, so no masking is emitted: a count of 33
    // shifts a 32-bit value by 1.
    output_rex(wide, 0, 0, 1);
    output_byte(0xD3);
    output_modrm(3, HOST_TEMPREG, n);
}

void shift_assemble_x64(int i, const struct regstat *i_regs)
{
    const int8_t *map = i_regs->regmap;
    const int tl = target_register(map, i);
    if (tl < 0)
    {
        return;
    }
    const int th = get_reg(map, rt1[i] | 64);
    const int op = opcode2[i];
    const int wide = op >= 0x14;
    const int sl = rs1[i] ? get_reg(map, rs1[i]) : -1;
    const int sh = rs1[i] ? get_reg(map, rs1[i] | 64) : -1;
    const int sc = rs2[i] ? get_reg(map, rs2[i]) : -1;
    if (rs1[i] == 0)
    {
        emit_zeroreg(tl);
        if (wide && th >= 0)
        {
            emit_zeroreg(th);
        }
        return;
    }
    // A count of r0 is zero, so the shift is a copy.
    if (rs2[i] == 0)
    {
        load_into(rs1[i], sl, tl);
        if (wide && th >= 0)
        {
            load_into(rs1[i] | 64, sh, th);
        }
        return;
    }
    /* The value into r15. */
    if (wide)
    {
        if (sh >= 0)
        {
            emit_mov64(sh, HOST_TEMPREG);
        }
        else
        {
            emit_loadreg(rs1[i] | 64, HOST_TEMPREG);
            emit_mov64(HOST_TEMPREG, HOST_TEMPREG);
        }
        // Moves the upper half into bits 32-63 and leaves zeros below for the low half to be ORed
        // into. Halves 1 and 2 join to 0x1_00000002.
        emit_shlimm64(HOST_TEMPREG, 32, HOST_TEMPREG);
        if (sl >= 0)
        {
            // Encodes a 64-bit "or r15, sl". It takes in the whole of sl's host register, whose
            // upper 32 bits must be zero; 32-bit register writes on x86-64 leave them so.
            output_rex(1, sl >> 3, 0, 1);
            output_byte(0x09);
            output_modrm(3, HOST_TEMPREG, sl);
        }
        else
        {
            compile_fatal("Shift value without a register at %x", start + i * 4);
        }
    }
    else
    {
        load_into(rs1[i], sl, HOST_TEMPREG);
    }
    /* The count into cl. */
    int pushed = 0;
    // The value is already in r15, so overwriting rcx can't lose it. rcx is saved if the map
    // assigns it to something, and sc is read after the push, which changes no register but rsp.
    if (sc != ECX)
    {
        if (map[ECX] >= 0)
        {
            emit_pushreg(ECX);
            pushed = 1;
        }
        load_into(rs2[i], sc, ECX);
    }
    shift_r15_cl(op, wide);
    // rcx is restored before the results are written. The target may itself live in rcx, and a
    // later pop would overwrite it.
    if (pushed)
    {
        emit_popreg(ECX);
    }
    emit_mov(HOST_TEMPREG, tl);
    if (wide && th >= 0)
    {
        // The low half has been taken, so r15 can be shifted to bring the upper half down.
        emit_shrimm64(HOST_TEMPREG, 32, HOST_TEMPREG);
        emit_mov(HOST_TEMPREG, th);
    }
}

/* Multiply and divide */

void multdiv_assemble_x64(int i, const struct regstat *i_regs)
{
    const int8_t *map = i_regs->regmap;
    struct new_dynarec_hot_state *h = dr_hot();
    const int op = opcode2[i];
    const int hi = get_reg(map, PREG_HI);
    const int lo = get_reg(map, PREG_LO);
    const int a = rs1[i], b = rs2[i];
    // Codes 0x18-0x1B are the 32-bit forms, done inline; from 0x1C on the doubleword forms call a
    // routine.
    if (op < 0x1C)
    {
        const int divide = op >= 0x1A;
        // A product with r0 is zero. It is handled ahead of the rdx:rax check because it works
        // with HI and LO in whatever registers they have, or none.
        if (!divide && (a == 0 || b == 0))
        {
            if (hi >= 0)
            {
                emit_zeroreg(hi);
            }
            if (lo >= 0)
            {
                emit_zeroreg(lo);
            }
            return;
        }
        if (divide && a == 0 && b == 0)
        {
            /* 0 / 0: LO all ones, HI 0, as the interpreter leaves them */
            if (hi >= 0)
            {
                emit_zeroreg(hi);
            }
            if (lo >= 0)
            {
                emit_movimm(0xFFFFFFFFu, lo);
            }
            return;
        }
        // The one-operand x86 instructions use edx:eax implicitly: the product's upper half or the
        // remainder lands in edx, the quotient in eax. That matches HI and LO only with this
        // allocation.
        if (hi != EDX || lo != EAX)
        {
            compile_fatal("HI and LO are not in rdx:rax at %x", start + i * 4);
        }
        const int m1 = a ? need(get_reg(map, a), i) : -1;
        const int m2 = b ? need(get_reg(map, b), i) : -1;
        if (m1 >= 0)
        {
            // eax belongs to LO in this map, so loading the dividend or first factor there doesn't
            // overwrite a source held in another register.
            emit_mov(m1, EAX);
        }
        else
        {
            emit_zeroreg(EAX);
        }
        if (!divide)
        {
            if (op == 0x18)
            {
                emit_imul(m2);
            }
            else
            {
                emit_mul(m2);
            }
            return;
        }
        /* A zero divisor leaves HI = the dividend and LO = 1 or -1 (DIV: by the dividend's sign)
           or all ones (DIVU); 0x80000000 / -1 leaves LO = 0x80000000, HI = 0. */
        intptr_t zero_site = 0;
        intptr_t done1 = 0, done2 = 0;
        // A divisor of r0 is known to be zero, so the division is left out and just the
        // zero-divisor results are emitted.
        if (m2 >= 0)
        {
            // x86 raises a divide fault for a zero divisor and for 0x80000000 / -1, so both are
            // branched around at run time.
            emit_test(m2, m2);
            zero_site = emit_jcc_site(CC_E);
            if (op == 0x1A)
            {
                emit_cmpimm(m2, -1);
                const intptr_t plain1 = emit_jcc_site(CC_NE);
                emit_cmpimm(EAX, (int)0x80000000);
                const intptr_t plain2 = emit_jcc_site(CC_NE);
                // eax still holds the dividend 0x80000000, which is the wanted LO, so just HI has
                // to be cleared.
                emit_zeroreg(EDX);
                done1 = emit_jmp_site();
                set_jump_target(plain1, (intptr_t)out);
                set_jump_target(plain2, (intptr_t)out);
                // idiv divides edx:eax, so the dividend is sign-extended into edx first; the
                // unsigned path clears edx instead.
                emit_cdq();
                emit_idiv(m2);
            }
            else
            {
                emit_zeroreg(EDX);
                emit_div(m2);
            }
            done2 = emit_jmp_site();
            set_jump_target(zero_site, (intptr_t)out);
        }
        // HI takes the dividend before eax is turned into LO.
        emit_mov(EAX, EDX);
        if (op == 0x1A)
        {
            // Gives -1 for a dividend >= 0 and 1 for a negative one. 7: the shift gives 0, NOT
            // gives 0xFFFFFFFF, OR 1 keeps it. -7: the shift gives 0xFFFFFFFF, NOT gives 0, OR 1
            // gives 1.
            emit_sarimm(EAX, 31, EAX);
            emit_not(EAX, EAX);
            emit_orimm(EAX, 1, EAX);
        }
        else
        {
            emit_movimm(0xFFFFFFFFu, EAX);
        }
        // A site of 0 means that jump was not emitted: done1 exists for DIV alone, and neither
        // exists when the divisor is r0.
        if (done1)
        {
            set_jump_target(done1, (intptr_t)out);
        }
        if (done2)
        {
            set_jump_target(done2, (intptr_t)out);
        }
        return;
    }
    /* Doubleword forms through the interpreter's routines on the scratch operands. */
    const int m1 = a ? get_reg(map, a) : -1;
    const int m1h = a ? get_reg(map, a | 64) : -1;
    const int m2 = b ? get_reg(map, b) : -1;
    const int m2h = b ? get_reg(map, b | 64) : -1;
    const void *rs_lo = &h->rs;
    // The upper word of a 64-bit operand lies 4 bytes in, as x86-64 is little-endian.
    const void *rs_hi = (const char *)&h->rs + 4;
    const void *rt_lo = &h->rt;
    const void *rt_hi = (const char *)&h->rt + 4;
    /* An operand the allocation could not keep in a register is read from its home. */
    auto from_home = [&](int r, const void *lo, const void *hi)
    {
        // Each word passes through the scratch register, since x86 has no memory-to-memory mov.
        emit_readword_rip(&h->regs[r], HOST_TEMPREG);
        emit_writeword_rip(HOST_TEMPREG, lo);
        emit_readword_rip((const char *)&h->regs[r] + 4, HOST_TEMPREG);
        emit_writeword_rip(HOST_TEMPREG, hi);
    };
    if (a == 0)
    {
        emit_movimm_rip(0, rs_lo);
        emit_movimm_rip(0, rs_hi);
    }
    else if (m1 < 0)
    {
        from_home(a, rs_lo, rs_hi);
    }
    else
    {
        emit_writeword_rip(m1, rs_lo);
        if (m1h >= 0)
        {
            emit_writeword_rip(m1h, rs_hi);
        }
        else
        {
            // A source with just a low register is taken as a 32-bit value, so its upper word is
            // its sign: 0x80000000 gives 0xFFFFFFFF. The sign is formed in the scratch register to
            // leave m1 intact.
            emit_sarimm(m1, 31, HOST_TEMPREG);
            emit_writeword_rip(HOST_TEMPREG, rs_hi);
        }
    }
    if (b == 0)
    {
        emit_movimm_rip(0, rt_lo);
        emit_movimm_rip(0, rt_hi);
    }
    else if (m2 < 0)
    {
        from_home(b, rt_lo, rt_hi);
    }
    else
    {
        emit_writeword_rip(m2, rt_lo);
        if (m2h >= 0)
        {
            emit_writeword_rip(m2h, rt_hi);
        }
        else
        {
            emit_sarimm(m2, 31, HOST_TEMPREG);
            emit_writeword_rip(HOST_TEMPREG, rt_hi);
        }
    }
    uint32_t reglist = host_reglist(map);
    // The registers of HI and LO are about to get new values and are reloaded after the call, so
    // their old contents need no saving.
    for (int r : {(int)PREG_HI, PREG_HI | 64, (int)PREG_LO, PREG_LO | 64})
    {
        const int hr = get_reg(map, r);
        if (hr >= 0)
        {
            reglist &= ~(1u << hr);
        }
    }
    save_caller_regs(reglist);
    typedef DR_ABI void wide_routine(void);
    static wide_routine *const routines[4] = {DMULT_new, DMULTU_new, DDIV_new, DDIVU_new};
    // The table follows the order of the function codes, so 0x1E picks entry 2, DDIV_new; op must
    // not exceed 0x1F. Both operands have to be stored before this call.
    emit_call((const void *)routines[op - 0x1C]);
    restore_caller_regs(reglist);
    // Reloads the halves of HI and LO that have registers. This follows the restore, which brings
    // back the other caller-saved registers.
    for (int r : {PREG_HI | 64, (int)PREG_HI, PREG_LO | 64, (int)PREG_LO})
    {
        const int hr = get_reg(map, r);
        if (hr >= 0)
        {
            emit_loadreg(r, hr);
        }
    }
}
