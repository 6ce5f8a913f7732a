/* Decoding of one block: where it starts, the per-instruction records and where it ends. */

#include "device/r4300/new_dynarec/dynarec_internal.h"

#include "api/callbacks.h"
#include "device/memory/memory.h"
#include "device/r4300/poll_loop.h"

namespace
{

// Turns the guest code at one address into per-instruction records held in parallel arrays, all
// indexed by the instruction's position in the block. classify_start has to succeed first, because
// it sets start, source and pagelimit, which decode_block then walks. decode_block passes each
// word to decode_one, which fills in type, operands, immediate and branch target, handing the
// SPECIAL, REGIMM, COP0 and COP1 groups to their own decoders. The records of earlier instructions
// then help decide where the block stops, and slen receives its length. poll_loop_head works on
// the finished records and needs slen, ba and is_ds to be valid.
enum
{
    REG_FCR31 = PREG_FCR31,
    REG_STATUS = PREG_STATUS,
    REG_CYCLES = PREG_CYCLES
};

// The word split into its register and function fields. The whole word stays in w because some
// decoders also need the 16-bit immediate or single flag bits.
struct fields
{
    uint32_t w;
    int rs, rt, rd, sa, funct;
};

// Register 0 doubles as "no operand", so decoders set only what an instruction uses. us1/us2 name
// sources whose upper 32 bits are needed in any case; dep1/dep2 name sources whose upper half
// matters only if the result's upper half does. imm is not reset here, so it has meaning only for
// types whose decoder sets it.
void clear_operands(int i)
{
    rs1[i] = rs2[i] = rt1[i] = rt2[i] = 0;
    us1[i] = us2[i] = dep1[i] = dep2[i] = 0;
    lt1[i] = 0;
}

void decode_special(int i, const fields &f)
{
    opcode2[i] = (uint8_t)f.funct;
    switch (f.funct)
    {
        // 32-bit shifts use only the low word of rt, so no upper half is requested.
        case 0x00:
        case 0x02:
        case 0x03:
            itype[i] = ITYPE_SHIFT_IMM;
            rs1[i] = f.rt;
            rt1[i] = f.rd;
            imm[i] = f.sa;
            break;
        case 0x38:
        case 0x3A:
        case 0x3B:
            itype[i] = ITYPE_SHIFT_IMM;
            rs1[i] = f.rt;
            rt1[i] = f.rd;
            us1[i] = f.rt;
            imm[i] = f.sa;
            break;
        // DSLL32 shifts by 32 to 63: sa 4 gives imm 36. The old upper half of rt is shifted out
        // entirely, so us1 stays 0, unlike for the right shifts below, whose result comes from
        // that half.
        case 0x3C:
            itype[i] = ITYPE_SHIFT_IMM;
            rs1[i] = f.rt;
            rt1[i] = f.rd;
            imm[i] = f.sa + 32;
            break;
        case 0x3E:
        case 0x3F:
            itype[i] = ITYPE_SHIFT_IMM;
            rs1[i] = f.rt;
            rt1[i] = f.rd;
            us1[i] = f.rt;
            imm[i] = f.sa + 32;
            break;
        // For variable shifts rs1 is the value and rs2 the amount, the reverse of the rs and rt
        // fields in the word.
        case 0x04:
        case 0x06:
        case 0x07:
            itype[i] = ITYPE_SHIFT_VAR;
            rs1[i] = f.rt;
            rs2[i] = f.rs;
            rt1[i] = f.rd;
            break;
        case 0x14:
        case 0x16:
        case 0x17:
            itype[i] = ITYPE_SHIFT_VAR;
            rs1[i] = f.rt;
            rs2[i] = f.rs;
            rt1[i] = f.rd;
            us1[i] = f.rt;
            break;
        case 0x08:
            itype[i] = ITYPE_JUMP_REG;
            rs1[i] = f.rs;
            rs2[i] = REG_CYCLES;
            break;
        // The link register is whatever rd says. With rd 0 nothing is linked, and decode_block
        // then treats it like a plain jump.
        case 0x09:
            itype[i] = ITYPE_JUMP_REG;
            rs1[i] = f.rs;
            rs2[i] = REG_CYCLES;
            rt1[i] = f.rd;
            break;
        case 0x0C:
            itype[i] = ITYPE_SYSCALL;
            rs1[i] = REG_CYCLES;
            break;
        case 0x0D:
            /* BREAK: the interpreters end the run on it */
            itype[i] = ITYPE_UNIMPL;
            break;
        case 0x0F:
            itype[i] = ITYPE_OTHER;
            break;
        // Moves to and from HI and LO copy all 64 bits, but the source's upper half is needed only
        // if someone reads it from the destination, hence dep1 and not us1.
        case 0x10:
            itype[i] = ITYPE_MOVE;
            rs1[i] = PREG_HI;
            rt1[i] = f.rd;
            dep1[i] = PREG_HI;
            break;
        case 0x11:
            itype[i] = ITYPE_MOVE;
            rs1[i] = f.rs;
            rt1[i] = PREG_HI;
            dep1[i] = f.rs;
            break;
        case 0x12:
            itype[i] = ITYPE_MOVE;
            rs1[i] = PREG_LO;
            rt1[i] = f.rd;
            dep1[i] = PREG_LO;
            break;
        case 0x13:
            itype[i] = ITYPE_MOVE;
            rs1[i] = f.rs;
            rt1[i] = PREG_LO;
            dep1[i] = f.rs;
            break;
        case 0x18:
        case 0x19:
        case 0x1A:
        case 0x1B:
            itype[i] = ITYPE_MULDIV;
            rs1[i] = f.rs;
            rs2[i] = f.rt;
            rt1[i] = PREG_HI;
            rt2[i] = PREG_LO;
            break;
        // The 64-bit multiplies and divides need both sources whole, because even the low result
        // words depend on the upper halves.
        case 0x1C:
        case 0x1D:
        case 0x1E:
        case 0x1F:
            itype[i] = ITYPE_MULDIV;
            rs1[i] = f.rs;
            rs2[i] = f.rt;
            rt1[i] = PREG_HI;
            rt2[i] = PREG_LO;
            us1[i] = f.rs;
            us2[i] = f.rt;
            break;
        case 0x20:
        case 0x21:
        case 0x22:
        case 0x23:
            itype[i] = ITYPE_ALU;
            rs1[i] = f.rs;
            rs2[i] = f.rt;
            rt1[i] = f.rd;
            break;
        // Bitwise operations work on each half separately, so the upper halves of the sources feed
        // only the upper half of the result.
        case 0x24:
        case 0x25:
        case 0x26:
        case 0x27:
            itype[i] = ITYPE_ALU;
            rs1[i] = f.rs;
            rs2[i] = f.rt;
            rt1[i] = f.rd;
            dep1[i] = f.rs;
            dep2[i] = f.rt;
            break;
        // SLT and SLTU compare all 64 bits to produce one bit, so both upper halves are needed
        // even if only the low word of the result is used.
        case 0x2A:
        case 0x2B:
            itype[i] = ITYPE_ALU;
            rs1[i] = f.rs;
            rs2[i] = f.rt;
            rt1[i] = f.rd;
            us1[i] = f.rs;
            us2[i] = f.rt;
            break;
        // In 64-bit add and subtract, carries run upward only. The low word can be computed
        // without the upper halves, which therefore go in dep1 and dep2.
        case 0x2C:
        case 0x2D:
        case 0x2E:
        case 0x2F:
            itype[i] = ITYPE_ALU;
            rs1[i] = f.rs;
            rs2[i] = f.rt;
            rt1[i] = f.rd;
            dep1[i] = f.rs;
            dep2[i] = f.rt;
            break;
        case 0x30:
        case 0x31:
        case 0x32:
        case 0x33:
        case 0x34:
        case 0x36:
            /* traps, through the interpreter: they read both registers whole */
            itype[i] = ITYPE_UNIMPL;
            rs1[i] = f.rs;
            rs2[i] = f.rt;
            us1[i] = f.rs;
            us2[i] = f.rt;
            break;
        default:
            itype[i] = ITYPE_UNIMPL;
            break;
    }
}

void decode_regimm(int i, const fields &f)
{
    const int op2 = f.rt;
    opcode2[i] = (uint8_t)op2;
    switch (op2)
    {
        case 0x00:
        case 0x01:
        case 0x02:
        case 0x03:
        case 0x10:
        case 0x11:
        case 0x12:
        case 0x13:
            itype[i] = ITYPE_BRANCH_REGIMM;
            rs1[i] = f.rs;
            rs2[i] = REG_CYCLES;
            // The test is on the sign, bit 63, so the upper half is what decides the branch.
            us1[i] = f.rs;
            // Bit 4 of the sub-opcode marks the linking forms and bit 1 the likely forms. For 0x13
            // both are set, giving rt1 = 31 and likely = 1; for 0x01 both stay 0.
            rt1[i] = (op2 & 0x10) ? 31 : 0;
            likely[i] = (op2 & 2) ? 1 : 0;
            imm[i] = (int16_t)(f.w & 0xFFFF);
            break;
        case 0x08:
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0E:
            itype[i] = ITYPE_UNIMPL;
            rs1[i] = f.rs;
            us1[i] = f.rs;
            break;
        default:
            itype[i] = ITYPE_UNIMPL;
            break;
    }
}

void decode_cop0(int i, const fields &f)
{
    switch (f.rs)
    {
        case 0:
            itype[i] = ITYPE_COP0;
            opcode2[i] = 0;
            rt1[i] = f.rt;
            break;
        case 4:
            itype[i] = ITYPE_COP0;
            opcode2[i] = 4;
            rs1[i] = f.rt;
            // A write to Status is also recorded as a write to REG_STATUS, the register that the
            // COP1 decoders list as a source.
            if (f.rd == CP0_STATUS_REG)
            {
                rt2[i] = REG_STATUS;
            }
            break;
        case 16:
            opcode2[i] = 16;
            switch (f.funct)
            {
                case 0x01:
                case 0x02:
                case 0x06:
                case 0x08:
                    itype[i] = ITYPE_COP0;
                    break;
                // ERET leaves the current code path, and like the jumps it lists the cycle count
                // as a source.
                case 0x18:
                    itype[i] = ITYPE_COP0;
                    rs2[i] = REG_CYCLES;
                    break;
                default:
                    itype[i] = ITYPE_UNIMPL;
                    break;
            }
            break;
        default:
            itype[i] = ITYPE_UNIMPL;
            opcode2[i] = (uint8_t)f.rs;
            break;
    }
}

// Supported COP1 forms list REG_STATUS in rs2, since a bit in Status decides whether the
// coprocessor may be used at all. Floating-point register numbers are not recorded: rs1 and rt1
// hold only general registers or FCR31.
void decode_cop1(int i, const fields &f)
{
    const int fmt = f.rs;
    opcode2[i] = (uint8_t)fmt;
    switch (fmt)
    {
        case 0:
        case 1:
        case 2:
            itype[i] = ITYPE_COP1;
            rt1[i] = f.rt;
            rs2[i] = REG_STATUS;
            return;
        case 4:
        case 5:
        case 6:
            itype[i] = ITYPE_COP1;
            rs1[i] = f.rt;
            rs2[i] = REG_STATUS;
            // Of the three moves to the coprocessor only DMTC1 transfers 64 bits, so only it needs
            // the upper half of rt.
            if (fmt == 5)
            {
                us1[i] = f.rt;
            }
            return;
        case 8:
            itype[i] = ITYPE_BRANCH_FPU;
            rs1[i] = REG_FCR31;
            rs2[i] = REG_STATUS;
            // Bit 17 marks the likely form. For the word 0x45030004 it is set, so likely is 1 and
            // imm is 4.
            likely[i] = (f.w >> 17) & 1;
            imm[i] = (int16_t)(f.w & 0xFFFF);
            return;
        case 16:
        case 17:
            if (f.funct <= 7)
            {
                itype[i] = ITYPE_FLOAT;
                rs2[i] = REG_STATUS;
                return;
            }
            if (f.funct <= 15)
            {
                itype[i] = ITYPE_FLOAT_CONV;
                rs2[i] = REG_STATUS;
                return;
            }
            // Conversions from a format to itself are left out: funct 32 with single and funct 33
            // with double fall through to ITYPE_UNIMPL.
            if ((fmt == 16 && (f.funct == 33 || f.funct == 36 || f.funct == 37)) ||
                (fmt == 17 && (f.funct == 32 || f.funct == 36 || f.funct == 37)))
            {
                itype[i] = ITYPE_FLOAT_CONV;
                rs2[i] = REG_STATUS;
                return;
            }
            // A compare changes only the condition bit of FCR31 and keeps the rest, so the
            // register is both source and destination.
            if (f.funct >= 48)
            {
                itype[i] = ITYPE_FLOAT_CMP;
                rs1[i] = REG_FCR31;
                rt1[i] = REG_FCR31;
                rs2[i] = REG_STATUS;
                return;
            }
            break;
        case 20:
        case 21:
            if (f.funct == 32 || f.funct == 33)
            {
                itype[i] = ITYPE_FLOAT_CONV;
                rs2[i] = REG_STATUS;
                return;
            }
            break;
        default:
            break;
    }
    // Reached by every encoding not accepted above. Such an entry also makes decode_block end the
    // block and set stop_after_jal.
    itype[i] = ITYPE_UNIMPL;
}

// Fills the record for word w at index i. start must already be set, since branch targets are
// computed from it. likely is only written by branch decoders, so the caller clears it first.
void decode_one(int i, uint32_t w)
{
    fields f;
    f.w = w;
    f.rs = (int)((w >> 21) & 31);
    f.rt = (int)((w >> 16) & 31);
    f.rd = (int)((w >> 11) & 31);
    f.sa = (int)((w >> 6) & 31);
    f.funct = (int)(w & 63);
    const int op = (int)(w >> 26);
    // The same field is needed both ways: 0xFFFF is -1 for arithmetic, addresses and branches, but
    // 65535 for ANDI, ORI and XORI.
    const int16_t simm = (int16_t)(w & 0xFFFF);
    const uint32_t zimm = w & 0xFFFF;

    opcode[i] = (uint8_t)op;
    opcode2[i] = 0;
    clear_operands(i);
    switch (op)
    {
        case 0x00:
            decode_special(i, f);
            break;
        case 0x01:
            decode_regimm(i, f);
            break;
        case 0x02:
            itype[i] = ITYPE_JUMP;
            rs2[i] = REG_CYCLES;
            break;
        case 0x03:
            itype[i] = ITYPE_JUMP;
            rs2[i] = REG_CYCLES;
            // A non-zero rt1 is how decode_block tells a call, which is expected to return, from a
            // plain jump.
            rt1[i] = 31;
            break;
        case 0x04:
        case 0x05:
        case 0x14:
        case 0x15:
            itype[i] = ITYPE_BRANCH;
            rs1[i] = f.rs;
            rs2[i] = f.rt;
            us1[i] = f.rs;
            us2[i] = f.rt;
            likely[i] = (op >= 0x14) ? 1 : 0;
            imm[i] = simm;
            break;
        // These compare rs with zero. rs2 stays 0, which the target calculation below relies on.
        case 0x06:
        case 0x07:
        case 0x16:
        case 0x17:
            itype[i] = ITYPE_BRANCH;
            rs1[i] = f.rs;
            us1[i] = f.rs;
            likely[i] = (op >= 0x16) ? 1 : 0;
            imm[i] = simm;
            break;
        case 0x08:
        case 0x09:
            itype[i] = ITYPE_IMM;
            rs1[i] = f.rs;
            rt1[i] = f.rt;
            imm[i] = simm;
            break;
        case 0x0A:
        case 0x0B:
            itype[i] = ITYPE_IMM;
            rs1[i] = f.rs;
            rt1[i] = f.rt;
            us1[i] = f.rs;
            imm[i] = simm;
            break;
        // The zero-extended mask clears the upper half of the result, so unlike ORI and XORI there
        // is no dependency on the upper half of rs.
        case 0x0C:
            itype[i] = ITYPE_IMM;
            rs1[i] = f.rs;
            rt1[i] = f.rt;
            imm[i] = (int32_t)zimm;
            break;
        case 0x0D:
        case 0x0E:
            itype[i] = ITYPE_IMM;
            rs1[i] = f.rs;
            rt1[i] = f.rt;
            dep1[i] = f.rs;
            imm[i] = (int32_t)zimm;
            break;
        // imm holds the signed field as it is; the shift by 16 is not applied here.
        case 0x0F:
            itype[i] = ITYPE_IMM;
            rt1[i] = f.rt;
            imm[i] = simm;
            break;
        case 0x18:
        case 0x19:
            itype[i] = ITYPE_IMM;
            rs1[i] = f.rs;
            rt1[i] = f.rt;
            us1[i] = f.rs;
            imm[i] = simm;
            break;
        case 0x10:
            decode_cop0(i, f);
            break;
        case 0x11:
            decode_cop1(i, f);
            break;
        // Unaligned loads merge memory into the old value, so rt is a source as well as the
        // destination.
        case 0x1A:
        case 0x1B:
            itype[i] = ITYPE_LOAD_LR;
            rs1[i] = f.rs;
            rs2[i] = f.rt;
            rt1[i] = f.rt;
            us1[i] = f.rt;
            imm[i] = simm;
            break;
        case 0x22:
            itype[i] = ITYPE_LOAD_LR;
            rs1[i] = f.rs;
            rs2[i] = f.rt;
            rt1[i] = f.rt;
            imm[i] = simm;
            break;
        // LWR can leave the upper half of rt as it was, so that half is a dependency. LWL above
        // replaces it by sign extension.
        case 0x26:
            itype[i] = ITYPE_LOAD_LR;
            rs1[i] = f.rs;
            rs2[i] = f.rt;
            rt1[i] = f.rt;
            dep1[i] = f.rt;
            imm[i] = simm;
            break;
        case 0x20:
        case 0x21:
        case 0x23:
        case 0x24:
        case 0x25:
        case 0x27:
        case 0x37:
            itype[i] = ITYPE_LOAD;
            rs1[i] = f.rs;
            rt1[i] = f.rt;
            imm[i] = simm;
            break;
        case 0x28:
        case 0x29:
        case 0x2B:
            itype[i] = ITYPE_STORE;
            rs1[i] = f.rs;
            rs2[i] = f.rt;
            imm[i] = simm;
            break;
        case 0x3F:
            itype[i] = ITYPE_STORE;
            rs1[i] = f.rs;
            rs2[i] = f.rt;
            // us1 is not tied to rs1: here it names the stored register, which sits in rs2, while
            // the address in rs1 needs only its low word.
            us1[i] = f.rt;
            imm[i] = simm;
            break;
        case 0x2A:
        case 0x2E:
            itype[i] = ITYPE_STORE_LR;
            rs1[i] = f.rs;
            rs2[i] = f.rt;
            imm[i] = simm;
            break;
        case 0x2C:
        case 0x2D:
            itype[i] = ITYPE_STORE_LR;
            rs1[i] = f.rs;
            rs2[i] = f.rt;
            us1[i] = f.rt;
            imm[i] = simm;
            break;
        case 0x2F:
            itype[i] = ITYPE_NONE;
            break;
        case 0x30: /* LL */
            itype[i] = ITYPE_UNIMPL;
            rs1[i] = f.rs;
            rt1[i] = f.rt;
            break;
        case 0x34: /* LLD */
            itype[i] = ITYPE_UNIMPL;
            rs1[i] = f.rs;
            rt1[i] = f.rt;
            break;
        // SC reads rt as the value to store and then overwrites it with the success flag.
        case 0x38: /* SC */
            itype[i] = ITYPE_UNIMPL;
            rs1[i] = f.rs;
            rs2[i] = f.rt;
            rt1[i] = f.rt;
            break;
        case 0x3C: /* SCD */
            itype[i] = ITYPE_UNIMPL;
            rs1[i] = f.rs;
            rs2[i] = f.rt;
            us1[i] = f.rt;
            rt1[i] = f.rt;
            break;
        // rt names a floating-point register here, so only the base register is recorded, for
        // loads and stores alike.
        case 0x31:
        case 0x35:
        case 0x39:
        case 0x3D:
            itype[i] = ITYPE_COP1_MEM;
            rs1[i] = f.rs;
            rs2[i] = REG_STATUS;
            imm[i] = simm;
            break;
        default:
            itype[i] = ITYPE_UNIMPL;
            break;
    }
    /* Branch targets */
    const uint32_t pc = start + 4u * (uint32_t)i;
    switch (itype[i])
    {
        case ITYPE_JUMP:
            // The top four bits come from the address of the delay slot. At pc 0x80001000 the word
            // 0x08000400 gives 0x400 << 2 = 0x1000, so the target is 0x80001000.
            ba[i] = ((pc + 4) & 0xF0000000u) | ((w & 0x3FFFFFFu) << 2);
            break;
        case ITYPE_BRANCH:
            // Odd opcodes with equal operands are never taken: BNE of a register with itself, or
            // BGTZ of register 0, where rs2 is 0 too. Their target becomes the instruction after
            // the delay slot. Otherwise the offset counts words from the delay slot, so -3 leads
            // to pc - 8.
            ba[i] = (rs1[i] == rs2[i] && (op & 1)) ? pc + 8 : pc + 4 + 4u * (uint32_t)(int32_t)simm;
            break;
        case ITYPE_BRANCH_REGIMM:
            // Even sub-opcodes test for less than zero, which register 0 can't satisfy, so the
            // target is again pc + 8.
            ba[i] =
                (rs1[i] == 0 && !(opcode2[i] & 1)) ? pc + 8 : pc + 4 + 4u * (uint32_t)(int32_t)simm;
            break;
        case ITYPE_BRANCH_FPU:
            ba[i] = pc + 4 + 4u * (uint32_t)(int32_t)simm;
            break;
        default:
            // Not a multiple of four, so it can't match an instruction address when targets are
            // compared.
            ba[i] = 0xFFFFFFFFu;
            break;
    }
}

inline int is_jump(int t)
{
    return t == ITYPE_JUMP_REG || t == ITYPE_JUMP || t == ITYPE_BRANCH ||
           t == ITYPE_BRANCH_REGIMM || t == ITYPE_BRANCH_FPU;
}

} // namespace

// Finds the host words for addr and how far decoding may go. On COMPILE_NO_MAPPING start has
// already changed, but source and pagelimit still hold their previous values.
int classify_start(uint32_t addr)
{
    struct r4300_core *r4300 = g_dr;
    start = addr & ~3u;
    if (addr >= 0xA0000000u && addr < 0xA0800000u)
    {
        // source counts 32-bit words, so the byte offset is divided by four: 0xA0000400 becomes
        // word 0x100.
        source = rdram_words() + ((start - 0xA0000000u) >> 2);
        pagelimit = 0xA0800000u;
    }
    else if (addr >= 0xA4000000u && addr < 0xA4001000u)
    {
        source = mem_base_u32(r4300->mem->base, 0x04000000u) + ((start - 0xA4000000u) >> 2);
        pagelimit = 0xA4001000u;
    }
    else if (addr >= 0x80000000u && addr < 0x80800000u)
    {
        source = rdram_words() + ((start - 0x80000000u) >> 2);
        pagelimit = 0x80800000u;
    }
    else if (addr >= 0x80000000u && addr < 0xC0000000u)
    {
        compile_fatal("Compile at bogus memory address: %x", addr);
    }
    else
    {
        // Entries are kept per 4 KB page, and a negative one means no mapping. Otherwise four
        // times the entry is the distance from guest to host address.
        const intptr_t m = map_entry(start >> 12);
        if (m < 0)
        {
            return COMPILE_NO_MAPPING;
        }
        const uint8_t *host = (const uint8_t *)((uintptr_t)start + (uintptr_t)m * 4u);
        if (!host_in_guest_storage(host, 4))
        {
            compile_fatal("Compile at bogus memory address: %x", addr);
        }
        source = (const uint32_t *)host;
        pagelimit = (start & ~0xFFFu) + 0x1000u;
        // Bit 62 is left out of the comparison. Multiplying the entry by four shifts it out, so it
        // has no influence on the host address.
        const intptr_t mask = (intptr_t)0xBFFFFFFFFFFFFFFFull;
        // Following pages with the same entry lie contiguously in host memory too, so up to five
        // are added. For start 0x00401230 the limit begins at 0x00402000 and can reach 0x00407000.
        // A limit of 0 means the end of the address space was reached.
        for (int k = 0; k < 5 && pagelimit != 0; ++k)
        {
            if ((map_entry(pagelimit >> 12) & mask) != (m & mask))
            {
                break;
            }
            pagelimit += 0x1000u;
        }
        /* Decoding never reads past the guest storage the first page lies in. */
        while (pagelimit - start > 4 && !host_in_guest_storage(host, pagelimit - start))
        {
            pagelimit -= 0x1000u;
        }
    }
    return COMPILE_OK;
}

// Decodes at least one instruction, so slen is 1 or more and the accesses to slen - 1 below are
// valid. max_len must be at least 1.
void decode_block(int max_len)
{
    int i = 0;
    for (;;)
    {
        bt[i] = 0;
        likely[i] = 0;
        ooo[i] = 0;
        minimum_free_regs[i] = 0;
        decode_one(i, source[i]);

        int done = 0;
        // Instruction i is the delay slot of an unconditional jump, the natural place to stop. An
        // upper half of 0x1000 is BEQ of register 0 with itself, which is always taken.
        if (i > 0 && (itype[i - 1] == ITYPE_JUMP_REG || itype[i - 1] == ITYPE_JUMP ||
                      (source[i - 1] >> 16) == 0x1000))
        {
            const uint32_t here = start + 4u * (uint32_t)i;
            if (rt1[i - 1] == 0)
            {
                done = 1;
                // Keep going if a jump or branch decoded so far lands on the delay slot or on one
                // of the two instructions after it, as that code is still reachable. With the
                // delay slot at 0x80001014, a target of 0x80001018 keeps the block open.
                for (int j = 0; j < i; ++j)
                {
                    if (ba[j] == here || ba[j] == here + 4 || ba[j] == here + 8)
                    {
                        done = 0;
                    }
                }
                // A branch in the delay slot has a delay slot of its own, which must be decoded as
                // well.
                if (itype[i] == ITYPE_BRANCH)
                {
                    done = 0;
                }
            }
            else if (stop_after_jal)
            {
                done = 1;
            }
            else if (here + 4 < pagelimit && (source[i + 1] & 0xFC00003Fu) == 0x0000000Du)
            {
                done = 1;
            }
            // Overrides the decision to continue made above, for plain jumps and calls alike.
            if (check_addr(here + 4) != NULL)
            {
                done = 1;
            }
            // A soft limit, tested only at the delay slot of an unconditional jump, so a long
            // block can still end cleanly. max_len is the hard one.
            if (i > 2048)
            {
                done = 1;
            }
        }
        if (itype[i] == ITYPE_SYSCALL && stop_after_jal)
        {
            done = 1;
        }
        // Last word before the limit. The unsigned arithmetic also works for a pagelimit of 0,
        // where the last word is at 0xFFFFFFFC.
        if (start + 4u * (uint32_t)i == pagelimit - 4)
        {
            done = 1;
        }
        if (i == max_len - 1)
        {
            done = 1;
        }
        if (itype[i] == ITYPE_UNIMPL && opcode[i] == 0x11)
        {
            // The flag is not cleared in this function, so it also affects blocks decoded later,
            // which then end after calls and at SYSCALL.
            stop_after_jal = 1;
            DebugMessage(KV64MSG_VERBOSE, "Disabled speculative precompilation");
            done = 1;
        }
        ++i;
        if (done)
        {
            break;
        }
    }
    slen = i;
    /* A block cut by the size limit never ends in a branch: the branch starts the next block
       with its delay slot. */
    if (slen == max_len && start + 4u * (uint32_t)slen != pagelimit)
    {
        // Repeats because a branch may sit in the delay slot of another one. At least one
        // instruction is kept, so the block can't become empty.
        while (slen > 1 && is_jump(itype[slen - 1]))
        {
            --slen;
        }
    }
    // The delay slot lies beyond the limit and was not decoded, so the branch gets a type of its
    // own.
    if (is_jump(itype[slen - 1]) && start + 4u * (uint32_t)slen == pagelimit)
    {
        itype[slen - 1] = ITYPE_SPAN;
    }
}

// Returns the index where the polling loop closed by branch i begins, or -1. The branch must go
// backward or to itself, stay inside the block and have its delay slot there. Branches that are
// never taken drop out by themselves, since their target is pc + 8.
int poll_loop_head(int i)
{
    if (!r4300_poll_skip_enabled || block_entry_ds ||
        (itype[i] != ITYPE_BRANCH && itype[i] != ITYPE_BRANCH_REGIMM) || i + 1 >= slen ||
        ba[i] < start || ba[i] > start + (uint32_t)i * 4)
    {
        return -1;
    }
    const int t = (int)((ba[i] - start) >> 2);
    // The length covers the loop from its head through the delay slot: with i = 6 and t = 4 it is
    // 4 words, 4 to 7. A head that is itself a delay slot is refused.
    if (is_ds[t] || !poll_loop_recognize(&source[t], (size_t)(i + 2 - t)))
    {
        return -1;
    }
    return t;
}
