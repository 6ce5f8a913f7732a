/* x86-64 emitter primitives: one instruction form each, and the call frames of generated code. */

#include "device/r4300/new_dynarec/x64/assem_x64.h"

#include <string.h>

/* Byte writers */

void output_byte(uint8_t b)
{
    *out++ = b;
}

void output_w32(uint32_t w)
{
    // memcpy because out has no alignment in the middle of an instruction; the bytes land in the
    // host's little-endian order, as x86 immediates require.
    memcpy(out, &w, 4);
    out += 4;
}

void output_w64(uint64_t w)
{
    memcpy(out, &w, 8);
    out += 8;
}

void output_rex(int w, int r, int x, int b)
{
    // Each of r, x and b is the fourth bit of a register number, so callers pass reg >> 3 and the
    // ModRM or SIB byte carries the low three bits.
    output_byte((uint8_t)(0x40 | (w << 3) | (r << 2) | (x << 1) | b));
}

// Note the argument order: rm comes before reg, although reg sits in the higher bits of the byte.
// Mod 3 selects a register operand, mods 0 to 2 a memory operand.
void output_modrm(int mod, int rm, int reg)
{
    output_byte((uint8_t)((mod << 6) | ((reg & 7) << 3) | (rm & 7)));
}

// The scale is a power of two: 0 means index*1, 2 means index*4 and 3 means index*8.
void output_sib(int scale, int index, int base)
{
    output_byte((uint8_t)((scale << 6) | ((index & 7) << 3) | (base & 7)));
}

/* Targets inside the cache are written-view addresses, measured in the same view; targets
   outside it are measured from the executable address of the instruction's end. */
static int64_t displacement_to(const void *target, uint8_t *end)
{
    const uint8_t *t = (const uint8_t *)target;
    if (in_cache(t))
    {
        return t - end;
    }
    return (int64_t)((intptr_t)t - (intptr_t)to_rx(end));
}

// Writes a displacement counted from the end of the instruction. The end is 4 bytes past out plus
// trailing, the number of immediate bytes the caller will still write after the displacement; a
// wrong trailing shifts the target by that many bytes.
void output_rel32(const void *target, int trailing)
{
    const int64_t d = displacement_to(target, out + 4 + trailing);
    // The processor sign-extends a 32-bit displacement, so a distance that does not survive the
    // cast cannot be encoded and the compile is aborted.
    if (d != (int32_t)d)
    {
        compile_fatal("Target %p out of reach of the translation cache", target);
    }
    output_w32((uint32_t)(int32_t)d);
}

void output_rip_operand(int reg, const void *target, int trailing)
{
    // In 64-bit mode, mod 0 with rm 5 means RIP plus a 32-bit displacement, not a base register.
    output_modrm(0, 5, reg);
    output_rel32(target, trailing);
}

static inline int fits8(int32_t v)
{
    // One unsigned comparison covers both bounds: -128 becomes 0 and 127 becomes 255, while 128
    // becomes 256 and -129 wraps to a huge value, so both of those fail.
    return (uint32_t)v + 128u <= 255u;
}

/* A REX prefix when the ModRM reg field (reg) or rm/base field (rm) names r8-r15. */
static void rex_for(int reg, int rm)
{
    if (reg > 7 || rm > 7)
    {
        output_rex(0, reg >> 3, 0, rm >> 3);
    }
}

/* Homes */

const void *reg_home(int r)
{
    struct new_dynarec_hot_state *h = dr_hot();
    // Drops the PREG_UPPER flag. The GPR, HI and LO tests use c and so accept either half, while
    // the later tests use r and accept only the plain code.
    const int c = r & 63;
    char *p = NULL;
    if (c >= 1 && c <= 31)
    {
        p = (char *)&h->regs[c];
    }
    else if (c == PREG_HI)
    {
        p = (char *)&h->hi;
    }
    else if (c == PREG_LO)
    {
        p = (char *)&h->lo;
    }
    else if (r == PREG_FCR31)
    {
        return &h->fcr31;
    }
    else if (r == PREG_STATUS)
    {
        return &h->cp0_regs[CP0_STATUS_REG];
    }
    else if (r == PREG_CYCLES)
    {
        return &h->cycle_count;
    }
    if (p == NULL)
    {
        // Register 0 ends up here too, so callers must deal with it first. compile_fatal throws,
        // so p is not null below.
        compile_fatal("Register code %d has no home", r);
    }
    // The host is little-endian, so the upper 32 bits of a 64-bit home start 4 bytes in.
    return (r & PREG_UPPER) ? p + 4 : p;
}

/* Register forms */

static void rr_op(uint8_t op, int rs, int rt, int w)
{
    // Here rs goes in the ModRM reg field and rt in the rm field, which is the destination for
    // mov, add and the like. For example emit_mov(1, 9) gives 41 89 C9, mov r9d, ecx: the prefix
    // supplies the high bit of 9 and ModRM the low bits 001.
    if (w || rs > 7 || rt > 7)
    {
        output_rex(w, rs >> 3, 0, rt >> 3);
    }
    output_byte(op);
    output_modrm(3, rt, rs);
}

void emit_mov(int rs, int rt)
{
    rr_op(0x89, rs, rt, 0);
}

void emit_mov64(int rs, int rt)
{
    rr_op(0x89, rs, rt, 1);
}

// Uses xor, which is shorter than a mov of 0 but overwrites the flags. Where a comparison result
// must survive, use emit_movimm(0, rt) instead.
void emit_zeroreg(int rt)
{
    rr_op(0x31, rt, rt, 0);
}

// Leaves the flags alone, and like other 32-bit register writes it clears the upper half of the
// 64-bit register.
void emit_movimm(uint32_t imm, int rt)
{
    if (rt > 7)
    {
        output_rex(0, 0, 0, 1);
    }
    output_byte((uint8_t)(0xB8 + (rt & 7)));
    output_w32(imm);
}

void emit_movimm64(uint64_t imm, int rt)
{
    output_rex(1, 0, 0, rt >> 3);
    output_byte((uint8_t)(0xB8 + (rt & 7)));
    output_w64(imm);
}

// Emits a 10-byte mov with a zero immediate for set_jump_target to fill in at byte 2. Nothing is
// returned, so the caller must note out beforehand to have the site.
void emit_movimm64_site(int rt)
{
    emit_movimm64(0, rt);
}

void emit_loadreg(int r, int hr)
{
    // Guest register 0 reads as zero in both halves, so no memory is touched; the xor used for it
    // changes the flags.
    if ((r & 63) == 0)
    {
        emit_zeroreg(hr);
        return;
    }
    // These two codes stand for the address of a table, so lea computes the address rather than
    // loading the table's contents.
    if (r == PREG_INVCODE || r == PREG_MEMMAP)
    {
        const void *target = (r == PREG_INVCODE) ? (const void *)g_dr->cached_interp.invalid_code
                                                 : (const void *)dr_hot()->memory_map;
        output_rex(1, hr >> 3, 0, 0);
        output_byte(0x8D);
        output_rip_operand(hr, target, 0);
        return;
    }
    // The offset is a 64-bit value, so it needs REX.W where the register loads below read 32 bits.
    if (r == PREG_RAMOFS)
    {
        output_rex(1, hr >> 3, 0, 0);
        output_byte(0x8B);
        output_rip_operand(hr, &dr_hot()->ram_offset, 0);
        return;
    }
    if ((r & 63) > PREG_CYCLES || (r >= PREG_UPPER && (r & 63) > PREG_LO))
    {
        return; /* temporaries have no home */
    }
    if (hr > 7)
    {
        output_rex(0, 1, 0, 0);
    }
    output_byte(0x8B);
    output_rip_operand(hr, reg_home(r), 0);
}

/* Stores the 32-bit value in hr as GPR, HI or LO code c, sign-extended to its 64-bit home: one
   movsxd into the temporary and one 64-bit store (the write-back counter, when a test runs it,
   sees the two halves as before). */
void emit_storereg_sext(int c, int hr)
{
    // The single 64-bit store is right only if the upper half sits directly after the lower one.
    // Otherwise, or when counting, the halves are stored one by one, the upper one being hr
    // shifted right arithmetically by 31. Both paths overwrite HOST_TEMPREG.
    if (writeback_counting ||
        (const char *)reg_home(c | PREG_UPPER) != (const char *)reg_home(c) + 4)
    {
        emit_storereg(c, hr);
        emit_sarimm(hr, 31, HOST_TEMPREG);
        emit_storereg(c | PREG_UPPER, HOST_TEMPREG);
        return;
    }
    output_rex(1, HOST_TEMPREG >> 3, 0, hr >> 3); /* movsxd r15, hr */
    output_byte(0x63);
    output_modrm(3, hr, HOST_TEMPREG);
    output_rex(1, HOST_TEMPREG >> 3, 0, 0); /* mov [home], r15 */
    output_byte(0x89);
    output_rip_operand(HOST_TEMPREG, reg_home(c), 0);
}

void emit_storereg(int r, int hr)
{
    const int c = r & 63;
    // These codes are skipped without an error, so a caller can pass a whole register map without
    // filtering it; reg_home would abort on register 0.
    if (c == 0 || r == PREG_STATUS || c > PREG_CYCLES || (r >= PREG_UPPER && c > PREG_LO))
    {
        return; /* never dirty */
    }
    if (hr > 7)
    {
        output_rex(0, 1, 0, 0);
    }
    output_byte(0x89);
    output_rip_operand(hr, reg_home(r), 0);
    // The counting sequence must be invisible to the surrounding code: rax is saved and restored
    // around it, and lea does the increment because add or inc would change the flags.
    if (writeback_counting)
    {
        output_byte(0x50); /* push rax */
        output_rex(1, 0, 0, 0);
        output_byte(0x8B); /* mov rax, [counter] */
        output_rip_operand(0, &writebacks_executed, 0);
        output_rex(1, 0, 0, 0);
        output_byte(0x8D); /* lea rax, [rax + 1] */
        output_byte(0x40);
        output_byte(0x01);
        output_rex(1, 0, 0, 0);
        output_byte(0x89); /* mov [counter], rax */
        output_rip_operand(0, &writebacks_executed, 0);
        output_byte(0x58); /* pop rax */
    }
}

void emit_writeword_rip(int rt, const void *addr)
{
    if (rt > 7)
    {
        output_rex(0, 1, 0, 0);
    }
    output_byte(0x89);
    output_rip_operand(rt, addr, 0);
}

void emit_readword_rip(const void *addr, int rt)
{
    if (rt > 7)
    {
        output_rex(0, 1, 0, 0);
    }
    output_byte(0x8B);
    output_rip_operand(rt, addr, 0);
}

void emit_readptr_rip(const void *addr, int rt)
{
    output_rex(1, rt >> 3, 0, 0);
    output_byte(0x8B);
    output_rip_operand(rt, addr, 0);
}

void emit_readdword_rip(const void *addr, int rt)
{
    emit_readptr_rip(addr, rt);
}

void emit_readdword_rip_offset(const void *addr, int rt)
{
    emit_readptr_rip(addr, rt);
}

void emit_movimm_rip(uint32_t imm, const void *addr)
{
    output_byte(0xC7);
    // The 4-byte immediate follows the displacement, so the end of the instruction is 4 bytes
    // further on. The 0 is the opcode extension, not a register.
    output_rip_operand(0, addr, 4);
    output_w32(imm);
}

void emit_cmpmem_imm_byte(const void *addr, int imm)
{
    output_byte(0x80);
    // Extension 7 selects cmp in this opcode group, and the 1 accounts for the immediate byte
    // still to come.
    output_rip_operand(7, addr, 1);
    output_byte((uint8_t)imm);
}

static void movx_rip(uint8_t op, const void *addr, int rt)
{
    if (rt > 7)
    {
        output_rex(0, 1, 0, 0);
    }
    output_byte(0x0F);
    output_byte(op);
    output_rip_operand(rt, addr, 0);
}

void emit_movsbl_rip(const void *addr, int rt)
{
    movx_rip(0xBE, addr, rt);
}

void emit_movzbl_rip(const void *addr, int rt)
{
    movx_rip(0xB6, addr, rt);
}

void emit_movswl_rip(const void *addr, int rt)
{
    movx_rip(0xBF, addr, rt);
}

void emit_movzwl_rip(const void *addr, int rt)
{
    movx_rip(0xB7, addr, rt);
}

void emit_lea_rip(const void *addr, int rt)
{
    output_rex(1, rt >> 3, 0, 0);
    output_byte(0x8D);
    output_rip_operand(rt, addr, 0);
}

/* lea rt, [rs*8] */
void emit_lea8(int rs, int rt)
{
    if (rs > 7 || rt > 7)
    {
        output_rex(0, rt >> 3, rs >> 3, 0);
    }
    output_byte(0x8D);
    // Mod 0 with SIB base 5 means no base register but a mandatory 32-bit displacement, hence the
    // zero word at the end. The index register's high bit goes in REX.X.
    output_modrm(0, 4, rt);
    output_sib(3, rs, 5);
    output_w32(0);
}

void emit_xchg(int rs, int rt)
{
    // Exchanges with eax have a one-byte opcode, 0x90 plus the other register, so only that
    // register needs encoding.
    if (rs == EAX || rt == EAX)
    {
        const int other = rs == EAX ? rt : rs;
        rex_for(0, other);
        output_byte((uint8_t)(0x90 + (other & 7)));
        return;
    }
    rr_op(0x87, rs, rt, 0);
}

void emit_xchg64(int rs, int rt)
{
    rr_op(0x87, rs, rt, 1);
}

/* Three-operand arithmetic and logic on registers 0-7. */
static void three_op(uint8_t op, int rs1, int rs2, int rt)
{
    // When rt is already one of the sources, the other is applied to it directly; copying rs1
    // first would destroy rs2 when rs2 is rt. Swapping the operands this way works only for
    // commutative operations, which is why subtraction has its own code.
    if (rs1 == rt)
    {
        rr_op(op, rs2, rt, 0);
    }
    else if (rs2 == rt)
    {
        rr_op(op, rs1, rt, 0);
    }
    else
    {
        emit_mov(rs1, rt);
        rr_op(op, rs2, rt, 0);
    }
}

void emit_add(int rs1, int rs2, int rt)
{
    three_op(0x01, rs1, rs2, rt);
}

void emit_adds(int rs1, int rs2, int rt)
{
    three_op(0x01, rs1, rs2, rt);
}

// Adds the carry left by an earlier emit_adds on the low halves. The mov that three_op may insert
// does not change the flags, so the carry reaches the adc.
void emit_adc(int rs1, int rs2, int rt)
{
    three_op(0x11, rs1, rs2, rt);
}

void emit_and(int rs1, int rs2, int rt)
{
    three_op(0x21, rs1, rs2, rt);
}

void emit_or(int rs1, int rs2, int rt)
{
    three_op(0x09, rs1, rs2, rt);
}

void emit_xor(int rs1, int rs2, int rt)
{
    three_op(0x31, rs1, rs2, rt);
}

void emit_neg(int rs, int rt)
{
    if (rs != rt)
    {
        emit_mov(rs, rt);
    }
    if (rt > 7)
    {
        output_rex(0, 0, 0, 1);
    }
    output_byte(0xF7);
    output_modrm(3, rt, 3);
}

void emit_negs(int rs, int rt)
{
    emit_neg(rs, rt);
}

void emit_sub(int rs1, int rs2, int rt)
{
    if (rs1 == rt)
    {
        rr_op(0x29, rs2, rt, 0);
    }
    else if (rs2 == rt)
    {
        // rt holds the value to subtract, so it is negated and rs1 added: with rs1 = 10 and rt =
        // 3, rt becomes -3 and then 7.
        emit_neg(rt, rt);
        emit_add(rt, rs1, rt);
    }
    else
    {
        emit_mov(rs1, rt);
        rr_op(0x29, rs2, rt, 0);
    }
}

void emit_subs(int rs1, int rs2, int rt)
{
    emit_sub(rs1, rs2, rt);
}

// Subtracts rs2 and the borrow of the preceding low-half subtraction. The copy comes first, so rs2
// must not be rt unless rs1 is rt as well; mov keeps the borrow intact.
void emit_sbb(int rs1, int rs2, int rt)
{
    if (rs1 != rt)
    {
        emit_mov(rs1, rt);
    }
    rr_op(0x19, rs2, rt, 0);
}

void emit_not(int rs, int rt)
{
    if (rs != rt)
    {
        emit_mov(rs, rt);
    }
    if (rt > 7)
    {
        output_rex(0, 0, 0, 1);
    }
    output_byte(0xF7);
    output_modrm(3, rt, 2);
}

/* Group-1 operation with an immediate: 83 /n ib or 81 /n id. */
static void imm_op(int n, int rt, int32_t imm, int w)
{
    if (w || rt > 7)
    {
        output_rex(w, 0, 0, rt >> 3);
    }
    // The short form is sign-extended by the processor, so -1 takes one byte and still acts as
    // 0xFFFFFFFF, whereas 128 needs the four-byte form.
    if (fits8(imm))
    {
        output_byte(0x83);
        output_modrm(3, rt, n);
        output_byte((uint8_t)imm);
    }
    else
    {
        output_byte(0x81);
        output_modrm(3, rt, n);
        output_w32((uint32_t)imm);
    }
}

// Do not rely on the flags after this: it may emit add, mov, lea or nothing, and only add sets
// them. emit_addimm_and_set_flags is the form that emits an add in every case, even for 0.
void emit_addimm(int rs, int imm, int rt)
{
    if (rs == rt)
    {
        if (imm != 0)
        {
            imm_op(0, rt, imm, 0);
        }
        return;
    }
    if (imm == 0)
    {
        emit_mov(rs, rt);
        return;
    }
    /* lea rt, [rs + imm] */
    if (rs > 7 || rt > 7)
    {
        output_rex(0, rt >> 3, 0, rs >> 3);
    }
    output_byte(0x8D);
    if (fits8(imm))
    {
        output_modrm(1, rs, rt);
        // An rm value of 4 announces a SIB byte, so rsp and r12 as base need one; 0x24 means that
        // base with no index.
        if ((rs & 7) == 4)
        {
            output_byte(0x24);
        }
        output_byte((uint8_t)imm);
    }
    else
    {
        output_modrm(2, rs, rt);
        if ((rs & 7) == 4)
        {
            output_byte(0x24);
        }
        output_w32((uint32_t)imm);
    }
}

void emit_addimm_and_set_flags(int imm, int rt)
{
    imm_op(0, rt, imm, 0);
}

// Adjusts the stack pointer and nothing else; a negative value reserves space.
void emit_addimm64(int imm)
{
    if (imm != 0)
    {
        imm_op(0, ESP, imm, 1);
    }
}

void emit_adcimm(int imm, int rt)
{
    imm_op(2, rt, imm, 0);
}

void emit_sbbimm(int imm, int rt)
{
    imm_op(3, rt, imm, 0);
}

void emit_andimm(int rs, int imm, int rt)
{
    // An and with 0 is just a clear, and the early return also avoids a pointless copy.
    if (imm == 0)
    {
        emit_zeroreg(rt);
        return;
    }
    if (rs != rt)
    {
        emit_mov(rs, rt);
    }
    imm_op(4, rt, imm, 0);
}

void emit_orimm(int rs, int imm, int rt)
{
    if (rs != rt)
    {
        emit_mov(rs, rt);
    }
    if (imm != 0)
    {
        imm_op(1, rt, imm, 0);
    }
}

void emit_xorimm(int rs, int imm, int rt)
{
    if (rs != rt)
    {
        emit_mov(rs, rt);
    }
    if (imm != 0)
    {
        imm_op(6, rt, imm, 0);
    }
}

void emit_cmpimm(int rs, int imm)
{
    imm_op(7, rs, imm, 0);
}

// The operands are swapped for rr_op so that the flags describe rs - rt; emit_jl after it is taken
// when rs < rt as signed values.
void emit_cmp(int rs, int rt)
{
    rr_op(0x39, rt, rs, 0);
}

void emit_test(int rs, int rt)
{
    rr_op(0x85, rt, rs, 0);
}

void emit_test64(int rs, int rt)
{
    rr_op(0x85, rt, rs, 1);
}

void emit_testimm(int rs, int imm)
{
    if (rs > 7)
    {
        output_rex(0, 0, 0, 1);
    }
    output_byte(0xF7);
    output_modrm(3, rs, 0);
    output_w32((uint32_t)imm);
}

/* test r8, imm8 (only for rax-rbx, which have byte forms without a REX prefix) */
void emit_testimm8(int rs, int imm)
{
    output_byte(0xF6);
    output_modrm(3, rs, 0);
    output_byte((uint8_t)imm);
}

/* Shifts */

static void shift_imm(int n, int rs, int imm, int rt, int w)
{
    if (rs != rt)
    {
        if (w)
        {
            emit_mov64(rs, rt);
        }
        else
        {
            emit_mov(rs, rt);
        }
    }
    if (w || rt > 7)
    {
        output_rex(w, 0, 0, rt >> 3);
    }
    // A shift by one has its own opcode that needs no immediate byte.
    if (imm == 1)
    {
        output_byte(0xD1);
        output_modrm(3, rt, n);
    }
    else
    {
        output_byte(0xC1);
        output_modrm(3, rt, n);
        output_byte((uint8_t)imm);
    }
}

void emit_shlimm(int rs, int imm, int rt)
{
    shift_imm(4, rs, imm, rt, 0);
}

void emit_shrimm(int rs, int imm, int rt)
{
    shift_imm(5, rs, imm, rt, 0);
}

void emit_sarimm(int rs, int imm, int rt)
{
    shift_imm(7, rs, imm, rt, 0);
}

void emit_rorimm(int rs, int imm, int rt)
{
    if (rs != rt)
    {
        emit_mov(rs, rt);
    }
    rex_for(0, rt);
    output_byte(0xC1);
    output_modrm(3, rt, 1);
    output_byte((uint8_t)imm);
}

void emit_shlimm64(int rs, int imm, int rt)
{
    if (rs != rt)
    {
        emit_mov64(rs, rt);
    }
    output_rex(1, 0, 0, rt >> 3);
    output_byte(0xC1);
    output_modrm(3, rt, 4);
    output_byte((uint8_t)imm);
}

void emit_shrimm64(int rs, int imm, int rt)
{
    if (rs != rt)
    {
        emit_mov64(rs, rt);
    }
    output_rex(1, 0, 0, rt >> 3);
    output_byte(0xC1);
    output_modrm(3, rt, 5);
    output_byte((uint8_t)imm);
}

// Shifts rt left by imm and fills the vacated low bits from the top of rs2. With rt = 1, rs2 =
// 0x80000000 and imm = 1 the result is 3, which is how the upper half of a 64-bit shift is built.
// As rs is copied first, rs2 must still hold its value after that copy.
void emit_shldimm(int rs, int rs2, int imm, int rt)
{
    if (rs != rt)
    {
        emit_mov(rs, rt);
    }
    rex_for(rs2, rt);
    output_byte(0x0F);
    output_byte(0xA4);
    output_modrm(3, rt, rs2);
    output_byte((uint8_t)imm);
}

// The mirror of emit_shldimm: rt moves right and its vacated high bits come from the bottom of
// rs2.
void emit_shrdimm(int rs, int rs2, int imm, int rt)
{
    if (rs != rt)
    {
        emit_mov(rs, rt);
    }
    rex_for(rs2, rt);
    output_byte(0x0F);
    output_byte(0xAC);
    output_modrm(3, rt, rs2);
    output_byte((uint8_t)imm);
}

// The count is taken from cl, and the processor uses only its low five bits: a count of 33 shifts
// by 1.
void emit_shlcl(int r)
{
    rex_for(0, r);
    output_byte(0xD3);
    output_modrm(3, r, 4);
}

void emit_shrcl(int r)
{
    rex_for(0, r);
    output_byte(0xD3);
    output_modrm(3, r, 5);
}

void emit_sarcl(int r)
{
    rex_for(0, r);
    output_byte(0xD3);
    output_modrm(3, r, 7);
}

/* shld r1, r2, cl */
void emit_shldcl(int r1, int r2)
{
    rex_for(r2, r1);
    output_byte(0x0F);
    output_byte(0xA5);
    output_modrm(3, r1, r2);
}

/* shrd r1, r2, cl */
void emit_shrdcl(int r1, int r2)
{
    rex_for(r2, r1);
    output_byte(0x0F);
    output_byte(0xAD);
    output_modrm(3, r1, r2);
}

// Unlike in rr_op, the destination rt is the ModRM reg field and the source is rm, so the REX bits
// are swapped as well. The condition code is added straight to the opcode.
void emit_cmov_reg(int cc, int rs, int rt)
{
    if (rs > 7 || rt > 7)
    {
        output_rex(0, rt >> 3, 0, rs >> 3);
    }
    output_byte(0x0F);
    output_byte((uint8_t)(0x40 + cc));
    output_modrm(3, rs, rt);
}

static void cmov_mem(int cc, const uint32_t *addr, int rt)
{
    if (rt > 7)
    {
        output_rex(0, 1, 0, 0);
    }
    output_byte(0x0F);
    output_byte((uint8_t)(0x40 + cc));
    output_rip_operand(rt, addr, 0);
}

void emit_cmovne_mem(const uint32_t *addr, int rt)
{
    cmov_mem(CC_NE, addr, rt);
}

void emit_cmovl_mem(const uint32_t *addr, int rt)
{
    cmov_mem(CC_L, addr, rt);
}

void emit_cmovs_mem(const uint32_t *addr, int rt)
{
    cmov_mem(CC_S, addr, rt);
}

void emit_cmovne_reg(int rs, int rt)
{
    emit_cmov_reg(CC_NE, rs, rt);
}

void emit_cmovl_reg(int rs, int rt)
{
    emit_cmov_reg(CC_L, rs, rt);
}

void emit_cmovb_reg(int rs, int rt)
{
    emit_cmov_reg(CC_B, rs, rt);
}

void emit_cmovs_reg(int rs, int rt)
{
    emit_cmov_reg(CC_S, rs, rt);
}

void emit_cmovnc_reg(int rs, int rt)
{
    emit_cmov_reg(CC_AE, rs, rt);
}

void emit_cmova_reg(int rs, int rt)
{
    emit_cmov_reg(CC_A, rs, rt);
}

void emit_cmovae_reg(int rs, int rt)
{
    emit_cmov_reg(CC_AE, rs, rt);
}

void emit_cmovp_reg(int rs, int rt)
{
    emit_cmov_reg(CC_P, rs, rt);
}

void emit_cmovnp_reg(int rs, int rt)
{
    emit_cmov_reg(CC_NP, rs, rt);
}

// Sets rt to 1 if rs is below imm as unsigned values, otherwise to 0. The compare leaves a borrow
// exactly in the first case, and adding 0 with carry turns it into the result: rs = 3 against 5
// borrows and gives 1.
void emit_sltiu32(int rs, int imm, int rt)
{
    if (rs != rt)
    {
        // Clearing with xor must happen before the compare, as it would wipe the carry. When rs
        // and rt are the same register the clear has to wait, and a flag-preserving mov does it.
        emit_zeroreg(rt);
    }
    emit_cmpimm(rs, imm);
    if (rs == rt)
    {
        emit_movimm(0, rt);
    }
    emit_adcimm(0, rt);
}

void emit_slti32(int rs, int imm, int rt)
{
    if (rs != rt)
    {
        emit_zeroreg(rt);
    }
    emit_cmpimm(rs, imm);
    // Only registers 0 to 3 have a low byte that setl can address without a REX prefix; the others
    // take the cmov route.
    if (rt < 4)
    {
        output_byte(0x0F);
        output_byte(0x9C);
        output_modrm(3, rt, 2);
        // rt was not cleared beforehand in this case, so its upper 24 bits still hold the old
        // operand and must be zero-extended away.
        if (rs == rt)
        {
            output_byte(0x0F);
            output_byte(0xB6);
            output_modrm(3, rt, rt);
        }
    }
    else
    {
        if (rs == rt)
        {
            emit_movimm(0, rt);
        }
        emit_cmovl_mem(&const_one, rt);
    }
}

void emit_mov2imm_compact(int imm1, int rt1, int imm2, int rt2)
{
    emit_movimm((uint32_t)imm1, rt1);
    // The subtraction is unsigned so that it wraps rather than overflows. For 0x80000000 and
    // 0x80000010 the difference is 16, and a lea from rt1 with a one-byte displacement replaces a
    // second four-byte immediate.
    const int d = (int)((uint32_t)imm2 - (uint32_t)imm1);
    if (fits8(d))
    {
        emit_addimm(rt1, d, rt2);
    }
    else
    {
        emit_movimm((uint32_t)imm2, rt2);
    }
}

// One-operand multiply and divide work on fixed registers: the product goes to edx:eax, and
// division takes edx:eax and leaves the quotient in eax and the remainder in edx. edx must
// therefore be prepared before a divide, with emit_cdq for the signed one.
static void group3(int n, int rs)
{
    if (rs > 7)
    {
        output_rex(0, 0, 0, 1);
    }
    output_byte(0xF7);
    output_modrm(3, rs, n);
}

void emit_mul(int rs)
{
    group3(4, rs);
}

void emit_imul(int rs)
{
    group3(5, rs);
}

void emit_div(int rs)
{
    group3(6, rs);
}

void emit_idiv(int rs)
{
    group3(7, rs);
}

void emit_cdq(void)
{
    output_byte(0x99);
}

void emit_pushreg(int r)
{
    if (r > 7)
    {
        // This is REX with only the B bit; push and pop are 64-bit by default, so W is not needed.
        output_byte(0x41);
    }
    output_byte((uint8_t)(0x50 + (r & 7)));
}

void emit_popreg(int r)
{
    if (r > 7)
    {
        output_byte(0x41);
    }
    output_byte((uint8_t)(0x58 + (r & 7)));
}

/* Memory operands */

void emit_mem_op(int rex_w, const uint8_t *op, int op_len, int reg, int base, int index, int scale,
                 int32_t disp, int prefix66)
{
    // The 0x66 prefix must precede REX, since a REX byte counts only when it stands directly
    // before the opcode.
    if (prefix66)
    {
        output_byte(0x66);
    }
    // Bit 1 of rex_w marks a byte operand. Without a REX prefix the numbers 4 to 7 name ah, ch, dh
    // and bh, so an otherwise empty prefix is forced to reach spl, bpl, sil and dil.
    const int byte_reg = (rex_w & 2) != 0 && reg >= 4 && reg <= 7;
    const int w = rex_w & 1;
    const int x = index >= 0 ? (index >> 3) : 0;
    if (w || reg > 7 || x || base > 7 || byte_reg)
    {
        output_rex(w, reg >> 3, x, base >> 3);
    }
    for (int k = 0; k < op_len; ++k)
    {
        output_byte(op[k]);
    }
    // A base whose low bits are 5 (rbp or r13) has no form without displacement, because that
    // encoding means something else, so it gets an explicit zero byte.
    const int mod = (disp == 0 && (base & 7) != 5) ? 0 : (fits8(disp) ? 1 : 2);
    // A negative index means none. With an index, rm 4 calls for the SIB byte that holds both
    // registers.
    if (index >= 0)
    {
        output_modrm(mod, 4, reg);
        output_sib(scale, index, base);
    }
    else
    {
        output_modrm(mod, base, reg);
        if ((base & 7) == 4)
        {
            output_byte(0x24);
        }
    }
    if (mod == 1)
    {
        output_byte((uint8_t)disp);
    }
    else if (mod == 2)
    {
        output_w32((uint32_t)disp);
    }
}

static const uint8_t OP_MOV_LOAD[] = {0x8B};
static const uint8_t OP_MOV_STORE[] = {0x89};
static const uint8_t OP_MOV_STORE8[] = {0x88};
static const uint8_t OP_MOVSB[] = {0x0F, 0xBE};
static const uint8_t OP_MOVZB[] = {0x0F, 0xB6};
static const uint8_t OP_MOVSW[] = {0x0F, 0xBF};
static const uint8_t OP_MOVZW[] = {0x0F, 0xB7};

void emit_readword_indexed(int disp, int rs, int rt)
{
    emit_mem_op(0, OP_MOV_LOAD, 1, rt, rs, -1, 0, disp, 0);
}

void emit_writeword_indexed(int rt, int disp, int rs)
{
    emit_mem_op(0, OP_MOV_STORE, 1, rt, rs, -1, 0, disp, 0);
}

void emit_readword_indexed_tlb(int disp, int rs, int map, int rt)
{
    emit_mem_op(0, OP_MOV_LOAD, 1, rt, rs, map, 0, disp, 0);
}

void emit_writeword_indexed_tlb(int rt, int disp, int rs, int map)
{
    emit_mem_op(0, OP_MOV_STORE, 1, rt, rs, map, 0, disp, 0);
}

void emit_writehword_indexed_tlb(int rt, int disp, int rs, int map)
{
    emit_mem_op(0, OP_MOV_STORE, 1, rt, rs, map, 0, disp, 1);
}

void emit_writebyte_indexed_tlb(int rt, int disp, int rs, int map)
{
    // Passes 2 rather than 0 so that emit_mem_op treats rt as a byte register; otherwise storing
    // from esi would write dh.
    emit_mem_op(2, OP_MOV_STORE8, 1, rt, rs, map, 0, disp, 0);
}

void emit_movsbl_indexed_tlb(int disp, int rs, int map, int rt)
{
    emit_mem_op(0, OP_MOVSB, 2, rt, rs, map, 0, disp, 0);
}

void emit_movzbl_indexed_tlb(int disp, int rs, int map, int rt)
{
    emit_mem_op(0, OP_MOVZB, 2, rt, rs, map, 0, disp, 0);
}

void emit_movswl_indexed_tlb(int disp, int rs, int map, int rt)
{
    emit_mem_op(0, OP_MOVSW, 2, rt, rs, map, 0, disp, 0);
}

void emit_movzwl_indexed_tlb(int disp, int rs, int map, int rt)
{
    emit_mem_op(0, OP_MOVZW, 2, rt, rs, map, 0, disp, 0);
}

/* mov rt64, [rs1 + rs2*8] */
void emit_readdword_dualindexedx8(int rs1, int rs2, int rt)
{
    emit_mem_op(1, OP_MOV_LOAD, 1, rt, rs1, rs2, 3, 0, 0);
}

/* cmp byte [base + index], imm8 */
void emit_cmpmem_indexed_byte(int base, int index, int imm)
{
    static const uint8_t op[] = {0x80};
    // With scale 1 the two registers are interchangeable, so rbp or r13 is moved to the index
    // place to save the zero displacement byte. If both have low bits 5, swapping gains nothing.
    if ((base & 7) == 5 && (index & 7) != 5)
    {
        const int t = base;
        base = index;
        index = t;
    }
    emit_mem_op(0, op, 1, 7, base, index, 0, 0, 0);
    output_byte((uint8_t)imm);
}

/* Control transfer */

static void jump_to(uint8_t op, const void *target)
{
    output_byte(op);
    // A null target leaves a zero displacement, which continues at the next instruction until
    // set_jump_target fills in the real one.
    if (target == NULL)
    {
        output_w32(0);
    }
    else
    {
        output_rel32(target, 0);
    }
}

void emit_jmp(const void *target)
{
    jump_to(0xE9, target);
}

void emit_call(const void *target)
{
    jump_to(0xE8, target);
}

// Always uses the six-byte form, even for near targets, so the length is fixed and set_jump_target
// can find the displacement at byte 2.
void emit_jcc(int cc, const void *target)
{
    output_byte(0x0F);
    jump_to((uint8_t)(0x80 + cc), target);
}

void emit_jeq(const void *target)
{
    emit_jcc(CC_E, target);
}

void emit_jne(const void *target)
{
    emit_jcc(CC_NE, target);
}

void emit_jl(const void *target)
{
    emit_jcc(CC_L, target);
}

void emit_jge(const void *target)
{
    emit_jcc(CC_GE, target);
}

void emit_jb(const void *target)
{
    emit_jcc(CC_B, target);
}

void emit_jae(const void *target)
{
    emit_jcc(CC_AE, target);
}

void emit_js(const void *target)
{
    emit_jcc(CC_S, target);
}

void emit_jns(const void *target)
{
    emit_jcc(CC_NS, target);
}

// The returned address is that of the opcode itself, not of the displacement, because
// set_jump_target reads the opcode to tell which kind of site it has.
intptr_t emit_jmp_site(void)
{
    const intptr_t site = (intptr_t)out;
    emit_jmp(NULL);
    return site;
}

intptr_t emit_jcc_site(int cc)
{
    const intptr_t site = (intptr_t)out;
    emit_jcc(cc, NULL);
    return site;
}

void emit_jmpreg(int r)
{
    if (r > 7)
    {
        output_byte(0x41);
    }
    output_byte(0xFF);
    output_modrm(3, r, 4);
}

// Fills in a site made by emit_jcc_site, emit_jmp_site, a null call or emit_movimm64_site,
// recognising each by its first byte. The lengths 6 and 5 are those of the whole instructions,
// from whose end the displacement counts.
void set_jump_target(intptr_t site, intptr_t target)
{
    uint8_t *p = (uint8_t *)site;
    uint8_t *t = (uint8_t *)target;
    if (p[0] == 0x0F)
    {
        const int64_t d = displacement_to(t, p + 6);
        const int32_t v = (int32_t)d;
        memcpy(p + 2, &v, 4);
    }
    else if (p[0] == 0xE8 || p[0] == 0xE9)
    {
        const int64_t d = displacement_to(t, p + 5);
        const int32_t v = (int32_t)d;
        memcpy(p + 1, &v, 4);
    }
    else
    {
        /* mov r64, imm64: executing code takes the executable address */
        uint8_t *abs = in_cache(t) ? to_rx(t) : t;
        memcpy(p + 2, &abs, 8);
    }
}

/* x87 and SSE */

static void mem_at(uint8_t op, int n, int r)
{
    if (r > 7)
    {
        output_rex(0, 0, 0, 1);
    }
    output_byte(op);
    // Same encoding rule as in emit_mem_op: for rbp and r13, mod 0 would mean a RIP-relative
    // operand, so a zero byte displacement is used.
    if ((r & 7) == 5)
    {
        output_modrm(1, r, n);
        output_byte(0);
    }
    else
    {
        output_modrm(0, r, n);
        if ((r & 7) == 4)
        {
            output_byte(0x24);
        }
    }
}

void emit_flds(int r)
{
    mem_at(0xD9, 0, r);
}

void emit_fldl(int r)
{
    mem_at(0xDD, 0, r);
}

void emit_fstps(int r)
{
    mem_at(0xD9, 3, r);
}

void emit_fstpl(int r)
{
    mem_at(0xDD, 3, r);
}

void emit_fildl(int r)
{
    mem_at(0xDB, 0, r);
}

void emit_fildll(int r)
{
    mem_at(0xDF, 5, r);
}

// Stores the top of the x87 stack as a 32-bit integer and pops it, rounding as the current control
// word says.
void emit_fistpl(int r)
{
    mem_at(0xDB, 3, r);
}

void emit_fistpll(int r)
{
    mem_at(0xDF, 7, r);
}

void emit_fpop(void)
{
    // DD D8 is fstp st(0): storing the top onto itself changes nothing but pops it.
    output_byte(0xDD);
    output_byte(0xD8);
}

void emit_fldcw_rip(const void *addr)
{
    output_byte(0xD9);
    output_rip_operand(5, addr, 0);
}

/* fldcw [base + index*4] */
void emit_fldcw_indexedx4(int base, int index)
{
    static const uint8_t op[] = {0xD9};
    emit_mem_op(0, op, 1, 5, base, index, 2, 0, 0);
}

// Writes two bytes at [rsp], so the caller must have reserved that slot.
void emit_fnstcw_stack(void)
{
    output_byte(0xD9);
    output_byte(0x3C);
    output_byte(0x24);
}

void emit_fldcw_stack(void)
{
    output_byte(0xD9);
    output_byte(0x2C);
    output_byte(0x24);
}

// The register field is fixed at 0, so these forms move data between memory and xmm0 only.
static void sse_mem(uint8_t prefix, uint8_t op, int r)
{
    output_byte(prefix);
    if (r > 7)
    {
        output_rex(0, 0, 0, 1);
    }
    output_byte(0x0F);
    output_byte(op);
    if ((r & 7) == 5)
    {
        output_modrm(1, r, 0);
        output_byte(0);
    }
    else
    {
        output_modrm(0, r, 0);
        if ((r & 7) == 4)
        {
            output_byte(0x24);
        }
    }
}

void emit_movss_load(int r)
{
    sse_mem(0xF3, 0x10, r);
}

void emit_movsd_load(int r)
{
    sse_mem(0xF2, 0x10, r);
}

void emit_movd_store(int r)
{
    sse_mem(0x66, 0x7E, r);
}

/* SSE scalar forms on xmm0-xmm15: the F3 (single) or F2 (double) prefix, then the REX byte. */
static void sse_rr(uint8_t prefix, uint8_t op, int x, int rm)
{
    if (prefix != 0)
    {
        // For these opcodes the prefix is part of the instruction's identity and must come before
        // REX; 0 means that there is none, as for movaps and the single-precision ucomiss.
        output_byte(prefix);
    }
    if (x > 7 || rm > 7)
    {
        output_rex(0, x >> 3, 0, rm >> 3);
    }
    output_byte(0x0F);
    output_byte(op);
    output_modrm(3, rm, x);
}

static void sse_rm(uint8_t prefix, uint8_t op, int x, int base)
{
    if (prefix != 0)
    {
        output_byte(prefix);
    }
    const uint8_t ops[2] = {0x0F, op};
    emit_mem_op(0, ops, 2, x, base, -1, 0, 0, 0);
}

void emit_sse_load(int dbl, int base, int x)
{
    sse_rm(dbl ? 0xF2 : 0xF3, 0x10, x, base);
}

void emit_sse_store(int dbl, int x, int base)
{
    sse_rm(dbl ? 0xF2 : 0xF3, 0x11, x, base);
}

void emit_sse_arith(int op, int dbl, int src, int x)
{
    sse_rr(dbl ? 0xF2 : 0xF3, (uint8_t)op, x, src);
}

void emit_movaps(int src, int x)
{
    sse_rr(0, 0x28, x, src);
}

// An unordered comparison, with a NaN on either side, sets the parity flag along with zero and
// carry. Equality therefore also needs a parity test, for which emit_cmovp_reg and emit_cmovnp_reg
// exist.
void emit_ucomis(int dbl, int a, int b)
{
    sse_rr(dbl ? 0x66 : 0, 0x2E, a, b);
}

/* ldmxcsr [base + index*4] */
void emit_ldmxcsr_indexedx4(int base, int index)
{
    static const uint8_t op[] = {0x0F, 0xAE};
    emit_mem_op(0, op, 2, 2, base, index, 2, 0, 0);
}

// Truncates the floats in xmm0 to integers in place, whatever the rounding mode; a NaN or a value
// out of range becomes 0x80000000.
void emit_cvttps2dq(void)
{
    output_byte(0xF3);
    output_byte(0x0F);
    output_byte(0x5B);
    output_byte(0xC0);
}

void emit_cvttpd2dq(void)
{
    output_byte(0x66);
    output_byte(0x0F);
    output_byte(0xE6);
    output_byte(0xC0);
}

/* Calls out of generated code: the stack always drops by exactly 128 bytes, which keeps it
   aligned and leaves the callee's 32-byte home area below the pushes. */

static int push_order(uint32_t reglist, int *regs_out)
{
    // Bit 4, the stack pointer, is left out on purpose of the list: it cannot be saved by pushing
    // it with the others.
    static const int order[] = {EAX, ECX, EDX, EBX, EBP, ESI, EDI, 8, 9, 10};
    int n = 0;
    for (int k = 0; k < 10; ++k)
    {
        if ((reglist >> order[k]) & 1)
        {
            regs_out[n++] = order[k];
        }
    }
    // Any bit from 11 upward adds r11 once; r12 to r15 are not pushed. The result has at most 11
    // entries.
    if (reglist >> 11)
    {
        regs_out[n++] = 11;
    }
    return n;
}

void save_regs(uint32_t reglist)
{
    int list[12];
    const int n = push_order(reglist, list);
    for (int k = 0; k < n; ++k)
    {
        emit_pushreg(list[k]);
    }
    // The pushes took 8 * n bytes, and this takes the rest of the 128: three registers use 24, so
    // rsp drops by another 104. Even with 11 registers 40 bytes remain, enough for the home area.
    emit_addimm64(8 * n - 128);
}

// Must be given the same reglist as save_regs, since the count and order are worked out again from
// it. The padding goes first, then the registers come off in reverse. The add changes the flags.
void restore_regs(uint32_t reglist)
{
    int list[12];
    const int n = push_order(reglist, list);
    emit_addimm64(128 - 8 * n);
    for (int k = n - 1; k >= 0; --k)
    {
        emit_popreg(list[k]);
    }
}

void save_caller_regs(uint32_t reglist)
{
    // The mask keeps rax, rcx, rdx and r8 to r11, the general registers a callee may overwrite
    // under the Windows x64 convention.
    save_regs(reglist & 0xF07);
}

void restore_caller_regs(uint32_t reglist)
{
    restore_regs(reglist & 0xF07);
}

uint32_t host_reglist(const int8_t regmap[])
{
    uint32_t list = 0;
    for (int hr = 0; hr < HOST_REGS; ++hr)
    {
        // A negative entry means that the host register holds nothing.
        if (hr != EXCLUDE_REG && regmap[hr] >= 0)
        {
            list |= 1u << hr;
        }
    }
    // The cycle count is taken out of the list, so saving by this list does not preserve it across
    // a call.
    if (regmap[HOST_CCREG] == PREG_CYCLES)
    {
        list &= ~(1u << HOST_CCREG);
    }
    return list;
}
