/* x86-64 emitter primitives: each appends one instruction at `out`. Register numbers are the
 * x86-64 ones (0 rax ... 7 rdi, 8-15 r8-r15); operands are 32 bits unless a name says 64. */
#pragma once

#include "device/r4300/new_dynarec/dynarec_internal.h"

enum
{
    EAX = 0,
    ECX = 1,
    EDX = 2,
    EBX = 3,
    ESP = 4,
    EBP = 5,
    ESI = 6,
    EDI = 7,
    R8 = 8,
    R9 = 9,
    R15 = 15
};

/* Byte writers. */
void output_byte(uint8_t b);
void output_w32(uint32_t w);
void output_w64(uint64_t w);
void output_rex(int w, int r, int x, int b);
void output_modrm(int mod, int rm, int reg);
void output_sib(int scale, int index, int base);
/* A 32-bit displacement to `target` measured from the end of the instruction, which has
   `trailing` more bytes (an immediate) after the field. */
void output_rel32(const void *target, int trailing);
/* ModRM (mod 00, rm 101) and the displacement of a RIP-relative operand. */
void output_rip_operand(int reg, const void *target, int trailing);

/* Homes of register codes in the CPU state. */
const void *reg_home(int r);

/* Moves and constants. */
void emit_mov64(int rs, int rt);
void emit_movimm64(uint64_t imm, int rt);
void emit_lea8(int rs, int rt);
void emit_lea_rip(const void *addr, int rt);
void emit_xchg(int rs, int rt);
void emit_xchg64(int rs, int rt);
/* A 32-bit value in hr stored as GPR/HI/LO code c (1..PREG_LO) with its sign-extended upper half.
 */
void emit_storereg_sext(int c, int hr);
void emit_readptr_rip(const void *addr, int rt);
void emit_readdword_rip(const void *addr, int rt);

/* Arithmetic and logic. */
void emit_add(int rs1, int rs2, int rt);
void emit_adds(int rs1, int rs2, int rt);
void emit_adc(int rs1, int rs2, int rt);
void emit_sub(int rs1, int rs2, int rt);
void emit_subs(int rs1, int rs2, int rt);
void emit_sbb(int rs1, int rs2, int rt);
void emit_and(int rs1, int rs2, int rt);
void emit_or(int rs1, int rs2, int rt);
void emit_xor(int rs1, int rs2, int rt);
void emit_not(int rs, int rt);
void emit_neg(int rs, int rt);
void emit_negs(int rs, int rt);
void emit_adcimm(int imm, int rt);
void emit_sbbimm(int imm, int rt);
void emit_addimm64(int imm);
void emit_andimm(int rs, int imm, int rt);
void emit_orimm(int rs, int imm, int rt);
void emit_xorimm(int rs, int imm, int rt);
void emit_shlimm(int rs, int imm, int rt);
void emit_shrimm(int rs, int imm, int rt);
void emit_rorimm(int rs, int imm, int rt);
void emit_shldimm(int rs, int rs2, int imm, int rt);
void emit_shrdimm(int rs, int rs2, int imm, int rt);
void emit_shlimm64(int rs, int imm, int rt);
void emit_shrimm64(int rs, int imm, int rt);
void emit_shlcl(int r);
void emit_shrcl(int r);
void emit_sarcl(int r);
void emit_shldcl(int r1, int r2);
void emit_shrdcl(int r1, int r2);
void emit_sltiu32(int rs, int imm, int rt);
void emit_slti32(int rs, int imm, int rt);
void emit_test64(int rs, int rt);
void emit_testimm8(int rs, int imm);
void emit_cmovne_mem(const uint32_t *addr, int rt);
void emit_cmovl_mem(const uint32_t *addr, int rt);
void emit_cmovs_mem(const uint32_t *addr, int rt);
void emit_cmovnc_reg(int rs, int rt);
void emit_cmova_reg(int rs, int rt);
void emit_cmovae_reg(int rs, int rt);
void emit_cmovp_reg(int rs, int rt);
void emit_cmovnp_reg(int rs, int rt);
void emit_mul(int rs);
void emit_imul(int rs);
void emit_div(int rs);
void emit_idiv(int rs);
void emit_cdq(void);
void emit_pushreg(int r);
void emit_popreg(int r);

/* Memory operands on registers: [base + index*scale + disp]; index -1 for none. */
void emit_mem_op(int rex_w, const uint8_t *opcode, int opcode_len, int reg, int base, int index,
                 int scale, int32_t disp, int prefix66);
void emit_readword_indexed(int disp, int rs, int rt);
void emit_writeword_indexed(int rt, int disp, int rs);
void emit_readword_indexed_tlb(int disp, int rs, int map, int rt);
void emit_writeword_indexed_tlb(int rt, int disp, int rs, int map);
void emit_writehword_indexed_tlb(int rt, int disp, int rs, int map);
void emit_writebyte_indexed_tlb(int rt, int disp, int rs, int map);
void emit_movsbl_indexed_tlb(int disp, int rs, int map, int rt);
void emit_movzbl_indexed_tlb(int disp, int rs, int map, int rt);
void emit_movswl_indexed_tlb(int disp, int rs, int map, int rt);
void emit_movzwl_indexed_tlb(int disp, int rs, int map, int rt);
void emit_readdword_dualindexedx8(int rs1, int rs2, int rt);
void emit_readdword_rip_offset(const void *addr, int rt);
void emit_movsbl_rip(const void *addr, int rt);
void emit_movzbl_rip(const void *addr, int rt);
void emit_movswl_rip(const void *addr, int rt);
void emit_movzwl_rip(const void *addr, int rt);
void emit_cmpmem_indexed_byte(int base, int index, int imm);

/* Jumps with placeholder targets (patched by set_jump_target). */
intptr_t emit_jmp_site(void);
intptr_t emit_jcc_site(int cc);
void emit_jcc(int cc, const void *target);
void emit_jmpreg(int r);
void emit_movimm64_site(int rt);

/* x87 and SSE forms. */
void emit_flds(int r);
void emit_fldl(int r);
void emit_fstps(int r);
void emit_fstpl(int r);
void emit_fildl(int r);
void emit_fildll(int r);
void emit_fistpl(int r);
void emit_fistpll(int r);
void emit_fpop(void);
void emit_fldcw_rip(const void *addr);
void emit_fldcw_indexedx4(int base, int index);
void emit_fldcw_stack(void);
void emit_fnstcw_stack(void);
void emit_movss_load(int r);
void emit_movsd_load(int r);
void emit_movd_store(int r);
void emit_cvttps2dq(void);
/* Scalar SSE on xmm registers 0-15 (dbl: the double form): loads and stores through [base],
   arithmetic x = x op src (op: SSE_ADD, SSE_SUB, SSE_MUL, SSE_DIV, SSE_SQRT), a full register
   copy, the unordered compare of a with b and MXCSR from a table of words. */
enum
{
    SSE_SQRT = 0x51,
    SSE_ADD = 0x58,
    SSE_MUL = 0x59,
    SSE_SUB = 0x5C,
    SSE_DIV = 0x5E
};
void emit_sse_load(int dbl, int base, int x);
void emit_sse_store(int dbl, int x, int base);
void emit_sse_arith(int op, int dbl, int src, int x);
void emit_movaps(int src, int x);
void emit_ucomis(int dbl, int a, int b);
void emit_ldmxcsr_indexedx4(int base, int index);
void emit_cvttpd2dq(void);

/* Calls out of generated code. */
void save_regs(uint32_t reglist);
void restore_regs(uint32_t reglist);
void save_caller_regs(uint32_t reglist);
void restore_caller_regs(uint32_t reglist);
uint32_t host_reglist(const int8_t regmap[]);

/* Condition codes of 0F 8x jumps and 0F 4x moves. */
enum
{
    CC_O = 0,
    CC_NO = 1,
    CC_B = 2,
    CC_AE = 3,
    CC_E = 4,
    CC_NE = 5,
    CC_BE = 6,
    CC_A = 7,
    CC_S = 8,
    CC_NS = 9,
    CC_P = 10,
    CC_NP = 11,
    CC_L = 12,
    CC_GE = 13,
    CC_LE = 14,
    CC_G = 15
};
void emit_cmov_reg(int cc, int rs, int rt);

/* The coprocessor-1 usable check, once per straight-line path. */
void cop1_usable_check(int i, const struct regstat *i_regs);

/* Pending-exception exit of a call from generated code. */
void emit_pending_exception_check(const struct regstat *state, int with_consts, int i);
