/* Stub and link records, and the register movement at block and branch boundaries. */

#include "device/r4300/new_dynarec/x64/assem_x64.h"

#include <string.h>

/* Stub and link records */

void add_stub(int kind, intptr_t jump, intptr_t ret, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
              intptr_t e)
{
    if (stubcount >= MAX_STUBS)
    {
        compile_too_long();
    }
    intptr_t *s = stubs[stubcount++];
    s[0] = kind;
    s[1] = jump;
    s[2] = ret;
    s[3] = a;
    s[4] = b;
    s[5] = c;
    s[6] = d;
    s[7] = e;
    s[8] = 0;
}

void add_stub_site(intptr_t jump)
{
    stubs[stubcount - 1][8] = jump;
}

void add_to_linker(intptr_t site, uint32_t target, int internal)
{
    if (linkcount >= MAX_LINKS)
    {
        compile_too_long();
    }
    link_addr[linkcount][0] = site;
    link_addr[linkcount][1] = (intptr_t)target;
    link_addr[linkcount][2] = internal;
    ++linkcount;
}

void emit_extjump2(intptr_t site, uint32_t target, const void *linker)
{
    const uint8_t *p = (const uint8_t *)site;
    const uint8_t *field = (p[0] == 0x0F) ? p + 2 : p + 1;
    /* lea rcx, [rip + field] */
    output_byte(0x48);
    output_byte(0x8D);
    output_byte(0x0D);
    output_w32((uint32_t)(int32_t)(field - (out + 4)));
    output_byte(0xBA);
    output_w32(target);
    emit_call(linker);
    output_byte(0xFF);
    output_byte(0xE0);
}

void emit_extjump(intptr_t site, uint32_t target)
{
    emit_extjump2(site, target, (const void *)dyna_linker);
}

void emit_extjump_ds(intptr_t site, uint32_t target)
{
    emit_extjump2(site, target, (const void *)dyna_linker_ds);
}

/* Register movement */

static inline int is32_bit(uint64_t is32, int r)
{
    return (int)((is32 >> (r & 63)) & 1);
}

/* Stores host register hr as code c with the sign word of a 32-bit value above it. */
static void store_with_upper(int c, int hr, int upper)
{
    if (upper && c >= 1 && c <= PREG_LO)
    {
        emit_storereg_sext(c, hr);
        return;
    }
    emit_storereg(c, hr);
}

void wb_dirtys(const int8_t i_regmap[], uint64_t i_is32, uint64_t i_dirty)
{
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr == EXCLUDE_REG)
        {
            continue;
        }
        const int c = i_regmap[hr];
        if (c <= 0 || c == PREG_CYCLES || !((i_dirty >> hr) & 1))
        {
            continue;
        }
        if (c < PREG_STATUS)
        {
            store_with_upper(c, hr, is32_bit(i_is32, c));
        }
        else if (c > PREG_UPPER && (c & 63) <= PREG_LO && !is32_bit(i_is32, c & 63))
        {
            emit_storereg(c, hr);
        }
    }
}

int internal_branch(uint64_t i_is32, uint32_t addr)
{
    if (addr & 1)
    {
        return 0;
    }
    if (addr >= start && addr < start + (uint32_t)slen * 4 - 4)
    {
        const int t = (int)((addr - start) >> 2);
        if (requires_32bit[t] & ~i_is32)
        {
            return 0;
        }
        return 1;
    }
    return 0;
}

void store_regs_bt(const int8_t i_regmap[], uint64_t i_is32, uint64_t i_dirty, uint32_t addr)
{
    if (!internal_branch(i_is32, addr))
    {
        wb_dirtys(i_regmap, i_is32, i_dirty);
        return;
    }
    const int t = (int)((addr - start) >> 2);
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr == EXCLUDE_REG)
        {
            continue;
        }
        const int c = i_regmap[hr];
        if (c <= 0 || c == PREG_CYCLES)
        {
            continue;
        }
        if (c == regs[t].regmap_entry[hr] && ((regs[t].dirty >> hr) & 1) &&
            !(((i_is32 & ~regs[t].was32 & ~unneeded_reg_upper[t]) >> (c & 63)) & 1))
        {
            continue; /* the target keeps it dirty in the same register */
        }
        if (!((i_dirty >> hr) & 1))
        {
            continue;
        }
        if (c < PREG_UPPER)
        {
            if (c < PREG_STATUS && !((unneeded_reg[t] >> c) & 1))
            {
                store_with_upper(c, hr, is32_bit(i_is32, c) && !((unneeded_reg_upper[t] >> c) & 1));
            }
        }
        else if ((c & 63) <= PREG_LO && !is32_bit(i_is32, c) &&
                 !((unneeded_reg_upper[t] >> (c & 63)) & 1))
        {
            emit_storereg(c, hr);
        }
    }
}

void load_regs_bt(const int8_t i_regmap[], uint64_t i_is32, uint64_t i_dirty, uint32_t addr)
{
    (void)i_dirty;
    if (!internal_branch(i_is32, addr))
    {
        return;
    }
    const int t = (int)((addr - start) >> 2);
    if (regs[t].regmap_entry[HOST_CCREG] != PREG_CYCLES)
    {
        emit_storereg(PREG_CYCLES, HOST_CCREG);
    }
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr == EXCLUDE_REG)
        {
            continue;
        }
        const int c = regs[t].regmap_entry[hr];
        if (c >= 0 && c < PREG_TEMP && c != i_regmap[hr])
        {
            if (c == 0)
            {
                emit_zeroreg(hr);
            }
            else if (c != PREG_CYCLES)
            {
                emit_loadreg(c, hr);
            }
        }
    }
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr == EXCLUDE_REG)
        {
            continue;
        }
        const int c = regs[t].regmap_entry[hr];
        if (c >= PREG_UPPER && c < PREG_UPPER + PREG_TEMP &&
            (c != i_regmap[hr] || is32_bit(i_is32, c)))
        {
            if (!is32_bit(i_is32, c))
            {
                emit_loadreg(c, hr);
            }
            else
            {
                const int lr = get_reg(regs[t].regmap_entry, c - PREG_UPPER);
                if (lr < 0)
                {
                    emit_loadreg(c, hr);
                }
                else
                {
                    emit_sarimm(lr, 31, hr);
                }
            }
        }
    }
}

int match_bt(const int8_t i_regmap[], uint64_t i_is32, uint64_t i_dirty, uint32_t addr)
{
    if (addr >= start && addr < start + (uint32_t)slen * 4 - 4)
    {
        const int t = (int)((addr - start) >> 2);
        const int8_t *e = regs[t].regmap_entry;
        if (e[HOST_CCREG] != PREG_CYCLES)
        {
            return 0;
        }
        for (int hr = 0; hr < HOST_REGS; ++hr)
        {
            if (hr == EXCLUDE_REG)
            {
                continue;
            }
            const int c = i_regmap[hr];
            if (c != e[hr])
            {
                if (e[hr] >= 0 && (e[hr] | 64) < 104)
                {
                    return 0;
                }
                if ((i_dirty >> hr) & 1)
                {
                    if (c >= 0 && c < PREG_TEMP && !((unneeded_reg[t] >> c) & 1))
                    {
                        return 0;
                    }
                    if (c >= PREG_UPPER && c < 104 && !((unneeded_reg_upper[t] >> (c & 63)) & 1))
                    {
                        return 0;
                    }
                }
            }
            else if (c >= 0)
            {
                if (!((regs[t].dirty >> hr) & 1) && ((i_dirty >> hr) & 1) &&
                    !((unneeded_reg[t] >> (c & 63)) & 1))
                {
                    return 0;
                }
                if ((((regs[t].was32 ^ i_is32) & ~unneeded_reg_upper[t]) >> (c & 63)) & 1)
                {
                    return 0;
                }
            }
        }
        if (requires_32bit[t] & ~i_is32)
        {
            return 0;
        }
        if (is_ds[t])
        {
            return 0;
        }
        return 1;
    }
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr == EXCLUDE_REG)
        {
            continue;
        }
        if (i_regmap[hr] >= 0 && ((i_dirty >> hr) & 1) &&
            !(hr == HOST_CCREG && i_regmap[hr] == PREG_CYCLES))
        {
            return 0;
        }
    }
    return 1;
}

int get_final_value(int hr, int i, int *value)
{
    const int reg = regs[i].regmap[hr];
    while (i < slen - 1)
    {
        if (regs[i + 1].regmap[hr] != reg || !((regs[i + 1].isconst >> hr) & 1) || bt[i + 1])
        {
            break;
        }
        ++i;
    }
    *value = (int)(uint32_t)constmap[i][hr];
    if (i == slen - 1)
    {
        return 1;
    }
    if (itype[i] == ITYPE_JUMP_REG || itype[i] == ITYPE_JUMP || itype[i] == ITYPE_BRANCH ||
        itype[i] == ITYPE_BRANCH_REGIMM)
    {
        return 1;
    }
    if (reg > 63)
    {
        return !((unneeded_reg_upper[i + 1] >> (reg & 63)) & 1);
    }
    return !((unneeded_reg[i + 1] >> reg) & 1);
}

static void materialise(int hr, uint32_t v)
{
    if (v == 0)
    {
        emit_zeroreg(hr);
    }
    else
    {
        emit_movimm(v, hr);
    }
}

void load_all_consts(const int8_t regmap[], uint64_t is32, uint64_t dirty, uint32_t isconst, int i)
{
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr != EXCLUDE_REG && ((dirty >> hr) & 1) && ((isconst >> hr) & 1) && regmap[hr] > 0 &&
            regmap[hr] < 64)
        {
            materialise(hr, (uint32_t)constmap[i][hr]);
        }
    }
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr != EXCLUDE_REG && ((dirty >> hr) & 1) && ((isconst >> hr) & 1) && regmap[hr] > 64)
        {
            const int lo = regmap[hr] - 64;
            if ((is32 >> (lo & 63)) & 1)
            {
                const int lr = get_reg(regmap, lo);
                if (lr >= 0)
                {
                    emit_sarimm(lr, 31, hr);
                }
            }
            else
            {
                materialise(hr, (uint32_t)constmap[i][hr]);
            }
        }
    }
}

void load_regs(const int8_t entry[], const int8_t regmap[], uint64_t is32, int rs1_, int rs2_)
{
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr == EXCLUDE_REG)
        {
            continue;
        }
        const int c = regmap[hr];
        if (c >= 0 && entry[hr] != c && (c == rs1_ || c == rs2_))
        {
            if (c == 0)
            {
                emit_zeroreg(hr);
            }
            else
            {
                emit_loadreg(c, hr);
            }
        }
    }
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr == EXCLUDE_REG)
        {
            continue;
        }
        const int c = regmap[hr];
        if (c >= 0 && entry[hr] != c && (c == rs1_ + 64 || c == rs2_ + 64))
        {
            if (!((is32 >> (c & 63)) & 1))
            {
                emit_loadreg(c, hr);
            }
            else
            {
                const int lr = get_reg(regmap, c - 64);
                if (lr < 0)
                {
                    emit_loadreg(c, hr);
                }
                else
                {
                    emit_sarimm(lr, 31, hr);
                }
            }
        }
    }
}

void load_needed_regs(const int8_t i_regmap[], const int8_t next_regmap[])
{
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr == EXCLUDE_REG)
        {
            continue;
        }
        const int c = i_regmap[hr];
        if (c < 0 || get_reg(next_regmap, c) < 0)
        {
            continue;
        }
        if (c == 0)
        {
            emit_zeroreg(hr);
        }
        else if ((c & 63) < PREG_TEMP && c != PREG_CYCLES)
        {
            emit_loadreg(c, hr);
        }
    }
}

void load_all_regs(const int8_t i_regmap[])
{
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr == EXCLUDE_REG)
        {
            continue;
        }
        const int c = i_regmap[hr];
        if (c == 0)
        {
            emit_zeroreg(hr);
        }
        else if (c > 0 && (c & 63) < PREG_TEMP && c != PREG_CYCLES)
        {
            emit_loadreg(c, hr);
        }
    }
}

void load_regs_entry(int t)
{
    if (is_ds[t])
    {
        emit_addimm(HOST_CCREG, (int)count_per_op(), HOST_CCREG);
    }
    else if (ccadj[t])
    {
        emit_addimm(HOST_CCREG, -ccadj[t] * (int)count_per_op(), HOST_CCREG);
    }
    if (regs[t].regmap_entry[HOST_CCREG] != PREG_CYCLES)
    {
        emit_storereg(PREG_CYCLES, HOST_CCREG);
    }
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        const int c = regs[t].regmap_entry[hr];
        if (c >= 0 && c < PREG_TEMP)
        {
            if (c == 0)
            {
                emit_zeroreg(hr);
            }
            else if (c != PREG_CYCLES)
            {
                emit_loadreg(c, hr);
            }
        }
    }
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        const int c = regs[t].regmap_entry[hr];
        if (c >= PREG_UPPER && c < PREG_UPPER + PREG_TEMP)
        {
            if ((regs[t].was32 >> (c & 63)) & 1)
            {
                const int lr = get_reg(regs[t].regmap_entry, c - 64);
                if (lr < 0)
                {
                    emit_loadreg(c, hr);
                }
                else
                {
                    emit_sarimm(lr, 31, hr);
                }
            }
            else
            {
                emit_loadreg(c, hr);
            }
        }
    }
}

void wb_invalidate(const int8_t pre[], const int8_t entry[], uint64_t dirty, uint64_t is32,
                   uint64_t u, uint64_t uu)
{
    /* Write back what disappears. */
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr == EXCLUDE_REG)
        {
            continue;
        }
        const int c = pre[hr];
        if (c < 0 || c == entry[hr] || !((dirty >> hr) & 1) || get_reg(entry, c) >= 0)
        {
            continue;
        }
        if (c > 63)
        {
            if ((c & 63) <= PREG_LO && !((is32 >> (c & 63)) & 1) && !((uu >> (c & 63)) & 1))
            {
                emit_storereg(c, hr);
            }
        }
        else if (c < PREG_STATUS && !((u >> c) & 1))
        {
            store_with_upper(c, hr, ((is32 >> c) & 1) && !((uu >> c) & 1));
        }
        else if (c == PREG_CYCLES)
        {
            /* The cycle counter leaves its register (another value takes rsi): it goes home, the
               next branch reloads it. */
            emit_storereg(PREG_CYCLES, hr);
        }
    }
    /* Move what relocates, ordered so that no move overwrites a value still to be moved; a
       cycle is broken through r15. */
    int src[HOST_REGS], dst[HOST_REGS], wide[HOST_REGS];
    int n = 0;
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        if (hr == EXCLUDE_REG)
        {
            continue;
        }
        const int c = pre[hr];
        if (c < 0 || c == entry[hr] || (c & 63) >= PREG_TEMP)
        {
            continue;
        }
        const int to = get_reg(entry, c);
        if (to >= 0 && to != hr)
        {
            src[n] = hr;
            dst[n] = to;
            wide[n] = c > PREG_CYCLES;
            ++n;
        }
    }
    int done[HOST_REGS] = {0};
    int remaining = n;
    while (remaining > 0)
    {
        int progress = 0;
        for (int k = 0; k < n; ++k)
        {
            if (done[k])
            {
                continue;
            }
            int blocked = 0;
            for (int j = 0; j < n; ++j)
            {
                if (!done[j] && j != k && src[j] == dst[k])
                {
                    blocked = 1;
                }
            }
            if (blocked)
            {
                continue;
            }
            if (wide[k])
            {
                emit_mov64(src[k], dst[k]);
            }
            else
            {
                emit_mov(src[k], dst[k]);
            }
            done[k] = 1;
            --remaining;
            progress = 1;
        }
        if (!progress)
        {
            /* Every remaining move is part of a cycle: park one source in r15. */
            for (int k = 0; k < n; ++k)
            {
                if (!done[k])
                {
                    emit_mov64(src[k], HOST_TEMPREG);
                    for (int j = 0; j < n; ++j)
                    {
                        if (!done[j] && j != k && src[j] == src[k])
                        {
                            src[j] = HOST_TEMPREG;
                        }
                    }
                    src[k] = HOST_TEMPREG;
                    break;
                }
            }
        }
    }
}

/* Leaves compiled code through do_interrupt when the call just made raised an exception; the
   state written back is that of the instruction's entry. */
void emit_pending_exception_check(const struct regstat *state, int with_consts, int i)
{
    emit_cmpmem_imm_byte(&dr_hot()->pending_exception, 0);
    const intptr_t skip = emit_jcc_site(CC_E);
    if (with_consts)
    {
        load_all_consts(regs[i].regmap_entry, regs[i].was32, regs[i].wasdirty, regs[i].wasconst, i);
    }
    wb_dirtys(state->regmap_entry, state->was32, state->wasdirty);
    emit_jmp((const void *)do_interrupt);
    set_jump_target(skip, (intptr_t)out);
}
