/* Coprocessor 1: moves, scalar SSE arithmetic and compares, conversions on the x87 stack. FPU
 * registers are reached through the pointer tables of the CPU state; only FCR31 takes part in the
 * register allocation. MXCSR and the x87 control word both round as FCR31 says while translated
 * code runs. */

#include "device/r4300/new_dynarec/x64/assem_x64.h"

static const void *fpr_simple(int x)
{
    return &dr_hot()->cp1_regs_simple[x];
}

static const void *fpr_double(int x)
{
    return &dr_hot()->cp1_regs_double[x];
}

static const void *fpr_word(int x)
{
    return &dr_hot()->cp1_regs_word[x];
}

static int free_temp(const struct regstat *i_regs, int i)
{
    const int t = get_reg(i_regs->regmap, -1);
    if (t < 0)
    {
        compile_fatal("No temporary for the FPU instruction at %x", start + i * 4);
    }
    return t;
}

void cop1_usable_check(int i, const struct regstat *i_regs)
{
    if (cop1_usable)
    {
        return;
    }
    const int cs = get_reg(i_regs->regmap, PREG_STATUS);
    if (cs < 0)
    {
        compile_fatal("No Status register for the FPU instruction at %x", start + i * 4);
    }
    cop1_usable = 1;
    emit_testimm(cs, 0x20000000);
    const intptr_t j = emit_jcc_site(CC_E);
    add_stub(STUB_COP1, j, (intptr_t)out, i, cs, (intptr_t)i_regs, is_delayslot, 0);
}

void cop1_assemble(int i, const struct regstat *i_regs)
{
    const int8_t *map = i_regs->regmap;
    struct new_dynarec_hot_state *h = dr_hot();
    const int fs = (int)((source[i] >> 11) & 31);
    cop1_usable_check(i, i_regs);
    switch (opcode2[i])
    {
        case 0: /* MFC1 */
        {
            const int t = rt1[i] ? get_reg(map, rt1[i]) : -1;
            if (t >= 0)
            {
                emit_readptr_rip(fpr_word(fs), t);
                emit_readword_indexed(0, t, t);
            }
            break;
        }
        case 1: /* DMFC1 */
        {
            const int tl = rt1[i] ? get_reg(map, rt1[i]) : -1;
            const int th = rt1[i] ? get_reg(map, rt1[i] | 64) : -1;
            if (tl >= 0)
            {
                emit_readptr_rip(fpr_double(fs), tl);
                if (th >= 0)
                {
                    emit_readword_indexed(4, tl, th);
                }
                emit_readword_indexed(0, tl, tl);
            }
            break;
        }
        case 2: /* CFC1 */
        {
            const int t = rt1[i] ? get_reg(map, rt1[i]) : -1;
            if (t < 0)
            {
                break;
            }
            if (fs == 0)
            {
                emit_readword_rip(&h->fcr0, t);
            }
            else if (fs == 31)
            {
                /* FCR31 may be newer in its host register than in memory. */
                const int f = get_reg(map, PREG_FCR31);
                if (f >= 0)
                {
                    emit_mov(f, t);
                }
                else
                {
                    emit_readword_rip(&h->fcr31, t);
                }
            }
            else if (i_regs->regmap_entry[t] != rt1[i])
            {
                emit_loadreg(rt1[i],
                             t); /* other control registers read nothing: rt keeps its value */
            }
            break;
        }
        case 4: /* MTC1 */
        {
            const int s = get_reg(map, rs1[i]);
            const int temp = free_temp(i_regs, i);
            if (s < 0)
            {
                compile_fatal("No source register for MTC1 at %x", start + i * 4);
            }
            emit_readptr_rip(fpr_word(fs), temp);
            emit_writeword_indexed(s, 0, temp);
            break;
        }
        case 5: /* DMTC1 */
        {
            const int sl = get_reg(map, rs1[i]);
            int sh = rs1[i] ? get_reg(map, rs1[i] | 64) : sl;
            const int temp = free_temp(i_regs, i);
            if (sl < 0)
            {
                compile_fatal("No source register for DMTC1 at %x", start + i * 4);
            }
            if (sh < 0)
            {
                emit_sarimm(sl, 31, HOST_TEMPREG);
                sh = HOST_TEMPREG;
            }
            emit_readptr_rip(fpr_double(fs), temp);
            emit_writeword_indexed(sh, 4, temp);
            emit_writeword_indexed(sl, 0, temp);
            break;
        }
        case 6: /* CTC1 */
            if (fs == 31)
            {
                const int s = get_reg(map, rs1[i]);
                const int temp = free_temp(i_regs, i);
                if (s < 0)
                {
                    compile_fatal("No source register for CTC1 at %x", start + i * 4);
                }
                const int f = get_reg(map, PREG_FCR31);
                if (f >= 0 && f != s)
                {
                    emit_mov(s, f);
                }
                emit_writeword_rip(s, &h->fcr31);
                emit_movimm(3, temp);
                emit_and(temp, s, temp);
                emit_lea_rip(h->rounding_modes, HOST_TEMPREG);
                emit_fldcw_indexedx4(HOST_TEMPREG, temp);
                emit_lea_rip(dynarec_mxcsr_modes, HOST_TEMPREG);
                emit_ldmxcsr_indexedx4(HOST_TEMPREG, temp);
            }
            break;
        default:
            break;
    }
}

/* Pointer to FPU register x (single or double view) into r. */
static void fpr_ptr(int dbl, int x, int r)
{
    emit_readptr_rip(dbl ? fpr_double(x) : fpr_simple(x), r);
}

static void fld_at(int dbl, int r)
{
    if (dbl)
    {
        emit_fldl(r);
    }
    else
    {
        emit_flds(r);
    }
}

static void fstp_at(int dbl, int r)
{
    if (dbl)
    {
        emit_fstpl(r);
    }
    else
    {
        emit_fstps(r);
    }
}

/* Bit moves through r15 (MOV, ABS and NEG copy the bits, as the interpreter does). */
static void fpr_bits_load(int dbl, int base)
{
    static const uint8_t op[] = {0x8B};
    emit_mem_op(dbl, op, 1, HOST_TEMPREG, base, -1, 0, 0, 0);
}

static void fpr_bits_store(int dbl, int base)
{
    static const uint8_t op[] = {0x89};
    emit_mem_op(dbl, op, 1, HOST_TEMPREG, base, -1, 0, 0, 0);
}

/* The stub that runs one FPU instruction through the interpreter (its operands need the
   exception rules: a zero divisor, a NaN in a signalling compare). */
static void add_fpu_slow_stub(intptr_t site, int i, const struct regstat *i_regs, int pops)
{
    add_stub(STUB_FPU_SLOW, site, 0, i, pops, (intptr_t)i_regs, ccadj[i],
             host_reglist(i_regs->regmap));
}

static void set_stub_returns(int first_stub)
{
    for (int n = first_stub; n < stubcount; ++n)
    {
        stubs[n][2] = (intptr_t)out;
    }
}

/* Values of FPU registers held in xmm1-xmm15 across a run of consecutive arithmetic, move and
   compare instructions of one block. Every result is also stored to its register (the registers
   in memory are always current), so only reads are saved. A run ends at any other instruction,
   at a branch target (code reaches it from elsewhere), in a delay slot and after an instruction
   whose slow path runs the interpreter. */
namespace
{

struct XmmSlot
{
    int dbl;
    int fpr; /* -1: empty */
    unsigned used;
};

const int XMM_FIRST = 1;
const int XMM_LAST = 15;
XmmSlot xmm_slots[XMM_LAST + 1];
unsigned xmm_clock = 0;
int xmm_next = -1; /* the instruction that may go on using the slots */
const uint8_t *xmm_out = NULL;
uint32_t xmm_block = 0;

void xmm_forget(void)
{
    for (XmmSlot &s : xmm_slots)
    {
        s.fpr = -1;
    }
    xmm_next = -1;
}

void xmm_begin(int i)
{
    if (i != xmm_next || out != xmm_out || start != xmm_block || is_delayslot || bt[i])
    {
        xmm_forget();
    }
}

void xmm_end(int i)
{
    if (is_delayslot)
    {
        xmm_forget();
        return;
    }
    xmm_next = i + 1;
    xmm_out = out;
    xmm_block = start;
}

/* A write of FPU register fd in the given view: slots whose value it may change are dropped. The
   two views overlap (an S register is half of a D one, and with FR clear registers 2k and 2k+1
   are the same in both views), so a write drops every slot of the other view and the slots of
   its own view that can share its storage. */
void xmm_written(int dbl, int fd)
{
    for (int x = XMM_FIRST; x <= XMM_LAST; ++x)
    {
        XmmSlot &s = xmm_slots[x];
        if (s.fpr >= 0 && (s.dbl != dbl || (s.fpr >> 1) == (fd >> 1)))
        {
            s.fpr = -1;
        }
    }
}

int xmm_find(int dbl, int fpr)
{
    for (int x = XMM_FIRST; x <= XMM_LAST; ++x)
    {
        if (xmm_slots[x].fpr == fpr && xmm_slots[x].dbl == dbl)
        {
            xmm_slots[x].used = ++xmm_clock;
            return x;
        }
    }
    return -1;
}

/* A free slot (else the one used longest ago), never `keep`. */
int xmm_take(int keep)
{
    int best = -1;
    for (int x = XMM_FIRST; x <= XMM_LAST; ++x)
    {
        if (x == keep)
        {
            continue;
        }
        if (xmm_slots[x].fpr < 0)
        {
            best = x;
            break;
        }
        if (best < 0 || xmm_slots[x].used < xmm_slots[best].used)
        {
            best = x;
        }
    }
    xmm_slots[best].fpr = -1;
    xmm_slots[best].used = ++xmm_clock;
    return best;
}

/* FPU register fpr in an xmm register, loaded through `temp` when it is not held yet. */
int xmm_read(int dbl, int fpr, int temp, int keep)
{
    int x = xmm_find(dbl, fpr);
    if (x < 0)
    {
        x = xmm_take(keep);
        fpr_ptr(dbl, fpr, temp);
        emit_sse_load(dbl, temp, x);
        xmm_slots[x].dbl = dbl;
        xmm_slots[x].fpr = fpr;
    }
    return x;
}

/* Stores xmm register x as FPU register fd, which the slot then holds. */
void xmm_result(int dbl, int fd, int x, int temp)
{
    fpr_ptr(dbl, fd, temp);
    emit_sse_store(dbl, x, temp);
    xmm_written(dbl, fd);
    xmm_slots[x].dbl = dbl;
    xmm_slots[x].fpr = fd;
    xmm_slots[x].used = ++xmm_clock;
}

/* fs in a register that may be overwritten: its own slot when fd replaces fs, else a copy. */
int xmm_operand_copy(int dbl, int fs, int fd, int temp)
{
    const int xs = xmm_read(dbl, fs, temp, -1);
    if (fd == fs)
    {
        return xs;
    }
    const int x = xmm_take(xs);
    emit_movaps(xs, x);
    return x;
}

} // namespace

void fpu_xmm_forget(void)
{
    xmm_forget();
}

void float_assemble(int i, const struct regstat *i_regs)
{
    const int fs = (int)((source[i] >> 11) & 31);
    const int ft = (int)((source[i] >> 16) & 31);
    const int fd = (int)((source[i] >> 6) & 31);
    const int func = (int)(source[i] & 0x3F);
    const int dbl = opcode2[i] == 0x11;
    xmm_begin(i);
    cop1_usable_check(i, i_regs);
    const int temp = free_temp(i_regs, i);
    switch (func)
    {
        case 6: /* MOV: the bits move unchanged, through the register fs is held in */
        {
            if (fs != fd)
            {
                const int x = xmm_read(dbl, fs, temp, -1);
                xmm_result(dbl, fd, x, temp);
            }
            xmm_end(i);
            return;
        }
        case 5: /* ABS */
        case 7: /* NEG */
            fpr_ptr(dbl, fs, temp);
            fpr_bits_load(dbl, temp);
            if (dbl)
            {
                /* btr/btc r15, 63 */
                output_rex(1, 0, 0, 1);
                output_byte(0x0F);
                output_byte(0xBA);
                output_modrm(3, HOST_TEMPREG, func == 5 ? 6 : 7);
                output_byte(63);
            }
            else if (func == 5)
            {
                emit_andimm(HOST_TEMPREG, 0x7FFFFFFF, HOST_TEMPREG);
            }
            else
            {
                emit_xorimm(HOST_TEMPREG, (int)0x80000000, HOST_TEMPREG);
            }
            if (fd != fs)
            {
                fpr_ptr(dbl, fd, temp);
            }
            fpr_bits_store(dbl, temp);
            xmm_written(dbl, fd);
            xmm_end(i);
            return;
        case 4: /* SQRT */
        {
            const int x = xmm_operand_copy(dbl, fs, fd, temp);
            emit_sse_arith(SSE_SQRT, dbl, x, x);
            xmm_result(dbl, fd, x, temp);
            xmm_end(i);
            return;
        }
        default:
            break;
    }
    if (func > 3)
    {
        xmm_forget();
        return;
    }
    const int first_stub = stubcount;
    if (func == 3)
    {
        /* A zero divisor (either sign) goes to the interpreter, which sets FCR31's cause and flag
           bits or takes the floating-point exception. */
        fpr_ptr(dbl, ft, temp);
        fpr_bits_load(dbl, temp);
        output_rex(dbl, 1, 0, 1);
        output_byte(0x01);
        output_modrm(3, HOST_TEMPREG, HOST_TEMPREG);
        const intptr_t j = emit_jcc_site(CC_E);
        add_fpu_slow_stub(j, i, i_regs, 0);
    }
    static const int sse_op[4] = {SSE_ADD, SSE_SUB, SSE_MUL, SSE_DIV};
    /* fs op ft in the order the interpreter computes it (the first operand's NaN wins). */
    const int x = xmm_operand_copy(dbl, fs, fd, temp);
    const int xt = ft == fs ? x : xmm_read(dbl, ft, temp, x);
    emit_sse_arith(sse_op[func], dbl, xt, x);
    xmm_result(dbl, fd, x, temp);
    set_stub_returns(first_stub);
    if (func == 3)
    {
        /* The slow path wrote the result to memory only. */
        xmm_forget();
        return;
    }
    xmm_end(i);
}

void fconv_assemble_x64(int i, const struct regstat *i_regs)
{
    const int fs = (int)((source[i] >> 11) & 31);
    const int fd = (int)((source[i] >> 6) & 31);
    const int func = (int)(source[i] & 0x3F);
    const int fmt = opcode2[i];
    cop1_usable_check(i, i_regs);
    const int temp = free_temp(i_regs, i);
    struct new_dynarec_hot_state *h = dr_hot();

    if (fmt == 0x10 && func == 0x0D) /* TRUNC.W.S */
    {
        fpr_ptr(0, fs, temp);
        emit_movss_load(temp);
        emit_cvttps2dq();
        if (fd != fs)
        {
            fpr_ptr(0, fd, temp);
        }
        emit_movd_store(temp);
        return;
    }
    if (fmt == 0x11 && func == 0x0D) /* TRUNC.W.D */
    {
        fpr_ptr(1, fs, temp);
        emit_movsd_load(temp);
        emit_cvttpd2dq();
        fpr_ptr(0, fd, temp);
        emit_movd_store(temp);
        return;
    }
    if (fmt == 0x14 || fmt == 0x15) /* CVT.S/D from W or L */
    {
        const int from_long = fmt == 0x15;
        const int to_double = func == 0x21;
        fpr_ptr(from_long, fs, temp);
        if (from_long)
        {
            emit_fildll(temp);
        }
        else
        {
            emit_fildl(temp);
        }
        if (fd != fs || from_long != to_double)
        {
            fpr_ptr(to_double, fd, temp);
        }
        fstp_at(to_double, temp);
        return;
    }
    const int dbl = fmt == 0x11;
    if (func == 0x21 || func == 0x20) /* CVT.D.S, CVT.S.D */
    {
        fpr_ptr(dbl, fs, temp);
        fld_at(dbl, temp);
        fpr_ptr(!dbl, fd, temp);
        fstp_at(!dbl, temp);
        return;
    }
    /* Conversions to integers: ROUND, TRUNC, CEIL, FLOOR in their own rounding mode, CVT.W and
       CVT.L in FCR31's. */
    fpr_ptr(dbl, fs, temp);
    fld_at(dbl, temp);
    const int own_mode = func >= 0x08 && func <= 0x0F;
    if (own_mode)
    {
        emit_fnstcw_stack();
        emit_fldcw_rip(&h->rounding_modes[func & 3]);
    }
    const int to_long = func == 0x25 || (func >= 0x08 && func <= 0x0B);
    if (to_long)
    {
        if (!(dbl && fd == fs))
        {
            fpr_ptr(1, fd, temp);
        }
        emit_fistpll(temp);
    }
    else
    {
        if (!(!dbl && fd == fs))
        {
            fpr_ptr(0, fd, temp);
        }
        emit_fistpl(temp);
    }
    if (own_mode)
    {
        emit_fldcw_stack();
    }
}

void fcomp_assemble(int i, const struct regstat *i_regs)
{
    const int fs = (int)((source[i] >> 11) & 31);
    const int ft = (int)((source[i] >> 16) & 31);
    const int cond = (int)(source[i] & 15);
    const int dbl = opcode2[i] == 0x11;
    xmm_begin(i);
    cop1_usable_check(i, i_regs);
    const int f = get_reg(i_regs->regmap, PREG_FCR31);
    if (f < 0)
    {
        compile_fatal("No FCR31 register for the compare at %x", start + i * 4);
    }
    /* Every compare clears FCR31's cause field; C follows the condition. */
    const int keep = (int)~(0x00800000u | 0x0003F000u);
    const int temp = free_temp(i_regs, i);
    const int xs = xmm_read(dbl, fs, temp, -1);
    const int xt = ft == fs ? xs : xmm_read(dbl, ft, temp, xs);
    emit_mov(f, HOST_TEMPREG);
    emit_andimm(HOST_TEMPREG, keep, HOST_TEMPREG);
    emit_mov(HOST_TEMPREG, temp);
    emit_orimm(temp, 0x800000, temp);
    emit_ucomis(dbl, xs, xt);
    const int first_stub = stubcount;
    /* A NaN operand may be an invalid operation (a signalling NaN, or any NaN in a signalling
       compare): the interpreter's rules. */
    const intptr_t j = emit_jcc_site(CC_P);
    add_fpu_slow_stub(j, i, i_regs, 0);
    switch (cond & 7)
    {
        case 0:
            emit_mov(HOST_TEMPREG, f);
            break;
        case 1:
            emit_mov(temp, f);
            emit_cmov_reg(CC_NP, HOST_TEMPREG, f);
            break;
        case 2:
            emit_mov(temp, f);
            emit_cmov_reg(CC_NE, HOST_TEMPREG, f);
            emit_cmov_reg(CC_P, HOST_TEMPREG, f);
            break;
        case 3:
            emit_mov(temp, f);
            emit_cmov_reg(CC_NE, HOST_TEMPREG, f);
            break;
        case 4:
            emit_mov(temp, f);
            emit_cmov_reg(CC_AE, HOST_TEMPREG, f);
            emit_cmov_reg(CC_P, HOST_TEMPREG, f);
            break;
        case 5:
            emit_mov(temp, f);
            emit_cmov_reg(CC_AE, HOST_TEMPREG, f);
            break;
        case 6:
            emit_mov(temp, f);
            emit_cmov_reg(CC_A, HOST_TEMPREG, f);
            emit_cmov_reg(CC_P, HOST_TEMPREG, f);
            break;
        default:
            emit_mov(temp, f);
            emit_cmov_reg(CC_A, HOST_TEMPREG, f);
            break;
    }
    set_stub_returns(first_stub);
    /* The slow path's call may change the xmm registers. */
    xmm_forget();
}

void do_fpustub(int n)
{
    const intptr_t *st = stubs[n];
    const int i = (int)st[3];
    const int pops = (int)st[4];
    const struct regstat *i_regs = (const struct regstat *)st[5];
    const int adj = (int)st[6];
    const uint32_t reglist = (uint32_t)st[7];
    const int ds = i_regs != &regs[i];
    set_jump_target(st[1], (intptr_t)out);
    for (int k = 0; k < pops; ++k)
    {
        emit_fpop();
    }
    const int f = get_reg(i_regs->regmap, PREG_FCR31);
    if (f >= 0)
    {
        emit_storereg(PREG_FCR31, f);
    }
    save_caller_regs(reglist);
    const int cc = get_reg(i_regs->regmap, PREG_CYCLES);
    if (cc >= 0)
    {
        emit_mov(cc, R8);
    }
    else
    {
        emit_readword_rip(&dr_hot()->cycle_count, R8);
    }
    emit_movimm(source[i], ECX);
    emit_movimm(start + (uint32_t)i * 4 + (ds ? 1 : 0), EDX);
    emit_movimm((uint32_t)(adj * (int)count_per_op()), R9);
    emit_call((const void *)fpu_slow_new);
    restore_caller_regs(reglist);
    if (f >= 0)
    {
        emit_loadreg(PREG_FCR31, f);
    }
    emit_pending_exception_check(i_regs, !ds, i);
    emit_jmp((const void *)st[2]);
}
