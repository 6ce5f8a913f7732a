// Every instruction of the interpreters' tables, run on the pure interpreter, the cached
// interpreter and the recompiler from the same random states: each engine must leave the same
// 64-bit registers (GPRs, HI and LO, FPRs), FCR31, LL bit, CP0 registers (Count and Random too:
// each engine counts the same time) and memory.
//
// The program is encoded here, without the assembler. Each case loads a state record (through
// $k1) into the registers, runs its instruction (a branch or jump with a delay slot and a
// not-taken path, so that both show) and stores every register into the record's second half.
// $k0 and $k1 belong to the harness: no case names them. Exceptions go to a handler that returns
// past the faulting instruction; each case starts with a system call, so that Cause and EPC start
// from the same values whatever the case before did. Interrupts stay disabled throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "device/r4300/cached_interp.h"
#include "device/r4300/idec.h"
#include "r4300_harness.h"

namespace r4300test
{
namespace
{

// Physical layout of the program.
constexpr uint32_t CASES_PHYS = 0x00001000; // case code, one slot each
constexpr uint32_t CASE_WORDS = 32;
constexpr uint32_t CASE_PREFIX = 7;           // words before the case's own code
constexpr uint32_t LOAD_PHYS = 0x000F0000;    // the routine that loads a state record
constexpr uint32_t DUMP_PHYS = 0x000F8000;    // the routine that stores one
constexpr uint32_t RECORDS_PHYS = 0x00100000; // state records
constexpr uint32_t RECORD_BYTES = 0x800;
constexpr uint32_t SCRATCH_PHYS = 0x00700000; // the memory the loads and stores reach
constexpr uint32_t SCRATCH_BYTES = 0x10000;
constexpr uint32_t MAX_CASES = (SCRATCH_PHYS - RECORDS_PHYS) / RECORD_BYTES;

// Offsets in a record: the state loaded ...
constexpr uint32_t IN_GPR = 0x000, IN_FPR = 0x100, IN_HI = 0x200, IN_LO = 0x208, IN_FCR31 = 0x210,
                   IN_STATUS = 0x218, IN_LINK = 0x220, IN_LATCH = 0x228, IN_CP0 = 0x230;
// ... and the state stored afterwards.
constexpr uint32_t OUT_GPR = 0x400, OUT_FPR = 0x500, OUT_HI = 0x600, OUT_LO = 0x608,
                   OUT_FCR31 = 0x610, OUT_LLBIT = 0x614, OUT_SC = 0x618, OUT_CP0 = 0x620;

// The CP0 registers a state sets, in the order the loader writes them (IN_CP0 + 8 * index).
const unsigned loaded_cp0[] = {
    CP0_ENTRYHI_REG, CP0_ENTRYLO0_REG, CP0_ENTRYLO1_REG, CP0_PAGEMASK_REG, CP0_WIRED_REG,
    CP0_INDEX_REG,   CP0_CONTEXT_REG,  CP0_COMPARE_REG,  CP0_CAUSE_REG,    CP0_LLADDR_REG,
    CP0_TAGLO_REG,   CP0_ERROREPC_REG, CP0_EPC_REG};

enum : unsigned
{
    AT = 1,
    T8 = 24,
    T9 = 25,
    K0 = 26,
    K1 = 27,
    RA = 31
};

uint32_t r_type(unsigned rs, unsigned rt, unsigned rd, unsigned sa, unsigned funct)
{
    return (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | funct;
}
uint32_t i_type(unsigned op, unsigned rs, unsigned rt, uint32_t imm)
{
    return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF);
}
uint32_t lui(unsigned rt, uint32_t v)
{
    return i_type(0x0F, 0, rt, v >> 16);
}
uint32_t ori(unsigned rt, unsigned rs, uint32_t v)
{
    return i_type(0x0D, rs, rt, v);
}
uint32_t ld(unsigned rt, uint32_t off, unsigned base)
{
    return i_type(0x37, base, rt, off);
}
uint32_t sd(unsigned rt, uint32_t off, unsigned base)
{
    return i_type(0x3F, base, rt, off);
}
uint32_t sw(unsigned rt, uint32_t off, unsigned base)
{
    return i_type(0x2B, base, rt, off);
}
uint32_t ldc1(unsigned ft, uint32_t off, unsigned base)
{
    return i_type(0x35, base, ft, off);
}
uint32_t sdc1(unsigned ft, uint32_t off, unsigned base)
{
    return i_type(0x3D, base, ft, off);
}
uint32_t mtc0(unsigned rt, unsigned rd)
{
    return 0x40800000u | (rt << 16) | (rd << 11);
}
uint32_t mfc0(unsigned rt, unsigned rd)
{
    return 0x40000000u | (rt << 16) | (rd << 11);
}
uint32_t jump(uint32_t target)
{
    return (2u << 26) | ((target >> 2) & 0x3FFFFFF);
}
uint32_t jr(unsigned rs)
{
    return r_type(rs, 0, 0, 0, 8);
}
uint32_t daddiu(unsigned rt, unsigned rs, int16_t v)
{
    return i_type(0x19, rs, rt, uint16_t(v));
}
constexpr uint32_t NOP = 0, SYSCALL = 0x0000000C, ERET = 0x42000018;

// How a kind's fields are filled and what surrounds the instruction.
enum Layout
{
    L_RTYPE,   // rs, rt, rd, sa
    L_ITYPE,   // rs, rt, immediate
    L_BRANCH,  // rs, rt, offset to the target; delay slot and not-taken path
    L_JUMP,    // J, JAL
    L_JUMPREG, // JR, JALR: rs holds the target
    L_MEMORY,  // rs a pointer near the scratch memory (or an unmapped address), rt, offset
    L_CACHE,   // as memory, rt the operation
    L_MFC0,    // rt, rd any CP0 register
    L_MTC0,  // rt, rd any CP0 register (Status and Count written with values that keep the harness)
    L_FIXED, // the word as it is
    L_ERET,  // EPC set to the code after it
    L_COP1MOVE, // rt, fs
    L_COP1CTRL, // rt, fs 0 or 31
    L_COP1ARITH // fs, ft, fd
};

struct Kind
{
    const char *name;
    uint32_t word;
    Layout layout;
};

uint32_t special(unsigned funct)
{
    return funct;
}
uint32_t regimm(unsigned rt)
{
    return (1u << 26) | (rt << 16);
}
uint32_t primary(unsigned op)
{
    return op << 26;
}
uint32_t cop1(unsigned rs, unsigned funct)
{
    return (0x11u << 26) | (rs << 21) | funct;
}

std::vector<Kind> kinds()
{
    std::vector<Kind> k = {
        {"SLL", special(0x00), L_RTYPE},
        {"SRL", special(0x02), L_RTYPE},
        {"SRA", special(0x03), L_RTYPE},
        {"SLLV", special(0x04), L_RTYPE},
        {"SRLV", special(0x06), L_RTYPE},
        {"SRAV", special(0x07), L_RTYPE},
        {"JR", special(0x08), L_JUMPREG},
        {"JALR", special(0x09), L_JUMPREG},
        {"SYSCALL", special(0x0C), L_FIXED},
        {"SYNC", special(0x0F), L_FIXED},
        {"MFHI", special(0x10), L_RTYPE},
        {"MTHI", special(0x11), L_RTYPE},
        {"MFLO", special(0x12), L_RTYPE},
        {"MTLO", special(0x13), L_RTYPE},
        {"DSLLV", special(0x14), L_RTYPE},
        {"DSRLV", special(0x16), L_RTYPE},
        {"DSRAV", special(0x17), L_RTYPE},
        {"MULT", special(0x18), L_RTYPE},
        {"MULTU", special(0x19), L_RTYPE},
        {"DIV", special(0x1A), L_RTYPE},
        {"DIVU", special(0x1B), L_RTYPE},
        {"DMULT", special(0x1C), L_RTYPE},
        {"DMULTU", special(0x1D), L_RTYPE},
        {"DDIV", special(0x1E), L_RTYPE},
        {"DDIVU", special(0x1F), L_RTYPE},
        {"ADD", special(0x20), L_RTYPE},
        {"ADDU", special(0x21), L_RTYPE},
        {"SUB", special(0x22), L_RTYPE},
        {"SUBU", special(0x23), L_RTYPE},
        {"AND", special(0x24), L_RTYPE},
        {"OR", special(0x25), L_RTYPE},
        {"XOR", special(0x26), L_RTYPE},
        {"NOR", special(0x27), L_RTYPE},
        {"SLT", special(0x2A), L_RTYPE},
        {"SLTU", special(0x2B), L_RTYPE},
        {"DADD", special(0x2C), L_RTYPE},
        {"DADDU", special(0x2D), L_RTYPE},
        {"DSUB", special(0x2E), L_RTYPE},
        {"DSUBU", special(0x2F), L_RTYPE},
        {"TGE", special(0x30), L_RTYPE},
        {"TGEU", special(0x31), L_RTYPE},
        {"TLT", special(0x32), L_RTYPE},
        {"TLTU", special(0x33), L_RTYPE},
        {"TEQ", special(0x34), L_RTYPE},
        {"TNE", special(0x36), L_RTYPE},
        {"DSLL", special(0x38), L_RTYPE},
        {"DSRL", special(0x3A), L_RTYPE},
        {"DSRA", special(0x3B), L_RTYPE},
        {"DSLL32", special(0x3C), L_RTYPE},
        {"DSRL32", special(0x3E), L_RTYPE},
        {"DSRA32", special(0x3F), L_RTYPE},
        {"NOP", 0, L_FIXED},

        {"BLTZ", regimm(0x00), L_BRANCH},
        {"BGEZ", regimm(0x01), L_BRANCH},
        {"BLTZL", regimm(0x02), L_BRANCH},
        {"BGEZL", regimm(0x03), L_BRANCH},
        {"TGEI", regimm(0x08), L_ITYPE},
        {"TGEIU", regimm(0x09), L_ITYPE},
        {"TLTI", regimm(0x0A), L_ITYPE},
        {"TLTIU", regimm(0x0B), L_ITYPE},
        {"TEQI", regimm(0x0C), L_ITYPE},
        {"TNEI", regimm(0x0E), L_ITYPE},
        {"BLTZAL", regimm(0x10), L_BRANCH},
        {"BGEZAL", regimm(0x11), L_BRANCH},
        {"BLTZALL", regimm(0x12), L_BRANCH},
        {"BGEZALL", regimm(0x13), L_BRANCH},

        {"J", primary(0x02), L_JUMP},
        {"JAL", primary(0x03), L_JUMP},
        {"BEQ", primary(0x04), L_BRANCH},
        {"BNE", primary(0x05), L_BRANCH},
        {"BLEZ", primary(0x06), L_BRANCH},
        {"BGTZ", primary(0x07), L_BRANCH},
        {"ADDI", primary(0x08), L_ITYPE},
        {"ADDIU", primary(0x09), L_ITYPE},
        {"SLTI", primary(0x0A), L_ITYPE},
        {"SLTIU", primary(0x0B), L_ITYPE},
        {"ANDI", primary(0x0C), L_ITYPE},
        {"ORI", primary(0x0D), L_ITYPE},
        {"XORI", primary(0x0E), L_ITYPE},
        {"LUI", primary(0x0F), L_ITYPE},
        {"BEQL", primary(0x14), L_BRANCH},
        {"BNEL", primary(0x15), L_BRANCH},
        {"BLEZL", primary(0x16), L_BRANCH},
        {"BGTZL", primary(0x17), L_BRANCH},
        {"DADDI", primary(0x18), L_ITYPE},
        {"DADDIU", primary(0x19), L_ITYPE},
        {"LDL", primary(0x1A), L_MEMORY},
        {"LDR", primary(0x1B), L_MEMORY},
        {"LB", primary(0x20), L_MEMORY},
        {"LH", primary(0x21), L_MEMORY},
        {"LWL", primary(0x22), L_MEMORY},
        {"LW", primary(0x23), L_MEMORY},
        {"LBU", primary(0x24), L_MEMORY},
        {"LHU", primary(0x25), L_MEMORY},
        {"LWR", primary(0x26), L_MEMORY},
        {"LWU", primary(0x27), L_MEMORY},
        {"SB", primary(0x28), L_MEMORY},
        {"SH", primary(0x29), L_MEMORY},
        {"SWL", primary(0x2A), L_MEMORY},
        {"SW", primary(0x2B), L_MEMORY},
        {"SDL", primary(0x2C), L_MEMORY},
        {"SDR", primary(0x2D), L_MEMORY},
        {"SWR", primary(0x2E), L_MEMORY},
        {"CACHE", primary(0x2F), L_CACHE},
        {"LL", primary(0x30), L_MEMORY},
        {"LWC1", primary(0x31), L_MEMORY},
        {"LLD", primary(0x34), L_MEMORY},
        {"LDC1", primary(0x35), L_MEMORY},
        {"LD", primary(0x37), L_MEMORY},
        {"SC", primary(0x38), L_MEMORY},
        {"SWC1", primary(0x39), L_MEMORY},
        {"SCD", primary(0x3C), L_MEMORY},
        {"SDC1", primary(0x3D), L_MEMORY},
        {"SD", primary(0x3F), L_MEMORY},

        {"MFC0", 0x40000000, L_MFC0},
        {"DMFC0", 0x40200000, L_MFC0},
        {"MTC0", 0x40800000, L_MTC0},
        {"DMTC0", 0x40A00000, L_MTC0},
        {"TLBR", 0x42000001, L_FIXED},
        {"TLBWI", 0x42000002, L_FIXED},
        {"TLBWR", 0x42000006, L_FIXED},
        {"TLBP", 0x42000008, L_FIXED},
        {"ERET", ERET, L_ERET},

        {"MFC1", cop1(0, 0), L_COP1MOVE},
        {"DMFC1", cop1(1, 0), L_COP1MOVE},
        {"CFC1", cop1(2, 0), L_COP1CTRL},
        {"MTC1", cop1(4, 0), L_COP1MOVE},
        {"DMTC1", cop1(5, 0), L_COP1MOVE},
        {"CTC1", cop1(6, 0), L_COP1CTRL},
        {"BC1F", cop1(8, 0), L_BRANCH},
        {"BC1T", cop1(8, 0) | (1u << 16), L_BRANCH},
        {"BC1FL", cop1(8, 0) | (2u << 16), L_BRANCH},
        {"BC1TL", cop1(8, 0) | (3u << 16), L_BRANCH},
        {"CVT.S.W", cop1(20, 32), L_COP1ARITH},
        {"CVT.D.W", cop1(20, 33), L_COP1ARITH},
        {"CVT.S.L", cop1(21, 32), L_COP1ARITH},
        {"CVT.D.L", cop1(21, 33), L_COP1ARITH},
    };
    // The S and D tables: arithmetic, the rounding conversions, CVT, and the 16 compares.
    static const struct
    {
        unsigned funct;
        const char *name;
    } fpu_ops[] = {
        {0, "ADD"},      {1, "SUB"},      {2, "MUL"},      {3, "DIV"},      {4, "SQRT"},
        {5, "ABS"},      {6, "MOV"},      {7, "NEG"},      {8, "ROUND.L"},  {9, "TRUNC.L"},
        {10, "CEIL.L"},  {11, "FLOOR.L"}, {12, "ROUND.W"}, {13, "TRUNC.W"}, {14, "CEIL.W"},
        {15, "FLOOR.W"}, {32, "CVT.S"},   {33, "CVT.D"},   {36, "CVT.W"},   {37, "CVT.L"},
        {48, "C.F"},     {49, "C.UN"},    {50, "C.EQ"},    {51, "C.UEQ"},   {52, "C.OLT"},
        {53, "C.ULT"},   {54, "C.OLE"},   {55, "C.ULE"},   {56, "C.SF"},    {57, "C.NGLE"},
        {58, "C.SEQ"},   {59, "C.NGL"},   {60, "C.LT"},    {61, "C.NGE"},   {62, "C.LE"},
        {63, "C.NGT"},
    };
    static std::vector<std::string> names; // the kinds point at these
    names.reserve(2 * std::size(fpu_ops));
    for (unsigned fmt : {16u, 17u})
    {
        for (const auto &op : fpu_ops)
        {
            if ((fmt == 16 && op.funct == 32) || (fmt == 17 && op.funct == 33))
            {
                continue; // CVT.S.S and CVT.D.D are reserved
            }
            names.push_back(std::string(op.name) + (fmt == 16 ? ".S" : ".D"));
            k.push_back({names.back().c_str(), cop1(fmt, op.funct), L_COP1ARITH});
        }
    }
    return k;
}

// The GPRs a case may name: all but $k0 and $k1.
unsigned any_reg(std::mt19937_64 &rng)
{
    const unsigned r = unsigned(rng() % 30);
    return r < K0 ? r : r + 2;
}
unsigned nonzero_reg(std::mt19937_64 &rng)
{
    unsigned r;
    do
    {
        r = any_reg(rng);
    } while (r == 0);
    return r;
}

int64_t random_gpr(std::mt19937_64 &rng)
{
    const uint64_t bits = rng();
    switch (rng() % 8)
    {
        case 0:
            return int64_t(bits);
        case 1:
            return int64_t(int32_t(uint32_t(bits)));
        case 2:
            return int64_t(rng() % 9) - 4;
        case 3:
            return int64_t(uint32_t(bits));
        case 4:
        {
            static const int64_t edges[] = {0,          -1,        0x7FFFFFFF, int32_t(0x80000000),
                                            0xFFFFFFFF, INT64_MIN, INT64_MAX,  0x100000000ll,
                                            1,          31,        32,         63,
                                            64};
            return edges[rng() % std::size(edges)];
        }
        case 5:
            return int64_t(int16_t(uint16_t(bits)));
        default:
            return int64_t(bits >> (rng() % 64));
    }
}

uint64_t random_fpr(std::mt19937_64 &rng)
{
    static const uint32_t singles[] = {0x00000000, 0x80000000, 0x3F800000, 0xBF800000,
                                       0x7F800000, 0xFF800000, 0x7FC00000, 0x7F800001,
                                       0x00000001, 0x807FFFFF, 0x7F7FFFFF, 0x4F000000,
                                       0xCF000001, 0x5F000000, 0x3EAAAAAB, 0x40490FDB};
    static const uint64_t doubles[] = {0,
                                       0x8000000000000000ull,
                                       0x3FF0000000000000ull,
                                       0xBFF8000000000000ull,
                                       0x7FF0000000000000ull,
                                       0xFFF0000000000000ull,
                                       0x7FF8000000000000ull,
                                       0x7FF0000000000001ull,
                                       0x0000000000000001ull,
                                       0x800FFFFFFFFFFFFFull,
                                       0x7FEFFFFFFFFFFFFFull,
                                       0x41E0000000000000ull,
                                       0xC3E0000000000000ull,
                                       0x43E0000000000000ull,
                                       0x3FD5555555555555ull,
                                       0x400921FB54442D18ull};
    const uint64_t bits = rng();
    switch (rng() % 5)
    {
        case 0:
            return (bits & 0xFFFFFFFF00000000ull) | singles[rng() % std::size(singles)];
        case 1:
            return doubles[rng() % std::size(doubles)];
        case 2:
            return uint64_t(int64_t(int32_t(uint32_t(bits >> 7)) >> (rng() % 24)));
        case 3:
            return (bits & 0xFFFFFFFF00000000ull) | uint32_t(0x3F000000 + (bits % 0x2000000));
        default:
            return bits;
    }
}

struct Case
{
    const Kind *kind;
    uint32_t word; // the instruction under test
    std::vector<uint32_t> code;
    int64_t gpr[32];
    uint64_t fpr[32];
    int64_t hi, lo;
    uint32_t fcr31, status, link, latch;
    uint32_t cp0[std::size(loaded_cp0)];
};

// The size of the access of a load or store opcode that must be aligned to it (1: any address).
unsigned memory_access_size(unsigned op)
{
    switch (op)
    {
        case 0x21:
        case 0x25:
        case 0x29:
            return 2; // LH LHU SH
        case 0x23:
        case 0x27:
        case 0x2B:
        case 0x30:
        case 0x38:
        case 0x31:
        case 0x39:
            return 4; // LW LWU SW LL SC LWC1 SWC1
        case 0x37:
        case 0x3F:
        case 0x34:
        case 0x3C:
        case 0x35:
        case 0x3D:
            return 8; // LD SD LLD SCD LDC1 SDC1
        default:
            return 1;
    }
}

uint32_t random_address(std::mt19937_64 &rng)
{
    const uint32_t offset = uint32_t(rng() % (SCRATCH_BYTES - 0x400)) + 0x200;
    switch (rng() % 8)
    {
        case 0:
            return 0xA0000000u | SCRATCH_PHYS | offset; // uncached
        case 1:
            return uint32_t(rng() % 0x10000); // kuseg: a TLB miss unless an entry maps it
        case 2:
            return 0xC0000000u | uint32_t(rng() % 0x4000);
        default:
            return 0x80000000u | SCRATCH_PHYS | offset;
    }
}

// One case of the kind at the slot whose code starts at `at` (a KSEG0 address).
Case make_case(const Kind &kind, uint32_t at, std::mt19937_64 &rng)
{
    Case c{};
    c.kind = &kind;
    for (int64_t &g : c.gpr)
    {
        g = random_gpr(rng);
    }
    c.gpr[0] = 0;
    for (uint64_t &f : c.fpr)
    {
        f = random_fpr(rng);
    }
    c.hi = random_gpr(rng);
    c.lo = random_gpr(rng);
    c.fcr31 = uint32_t(rng()) & 0x0183F07F; // the rounding mode, FS, C, flags and causes ...
    if (rng() % 4 == 0)
    {
        c.fcr31 |= uint32_t(rng()) & 0x00000F80; // ... and now and then the enables
    }
    c.status =
        0x30000000u | (uint32_t(rng()) & 0x0400FF00u); // CU0, CU1, a random FR and IM; IE clear
    c.link = uint32_t(rng() % 2);
    c.latch = uint32_t(rng());
    const uint32_t page = 0x700 + uint32_t(rng() % 8);
    const uint32_t values[std::size(loaded_cp0)] = {
        uint32_t(rng()) & 0xFFFFE0FFu,                // EntryHi
        (page << 6) | (uint32_t(rng()) & 0x3F),       // EntryLo0: a page of the scratch memory
        ((page + 1) << 6) | (uint32_t(rng()) & 0x3F), // EntryLo1
        (rng() % 2) ? 0x6000u : 0u,                   // PageMask: 4 or 16 KiB
        uint32_t(rng() % 32),                         // Wired
        uint32_t(rng()) & 0x8000001Fu,                // Index
        uint32_t(rng()),                              // Context
        0xF0000000u | uint32_t(rng() % 0x10000),      // Compare: never reached
        uint32_t(rng()) & 0x300u,                     // Cause: the software interrupts
        uint32_t(rng()),                              // LLAddr
        uint32_t(rng()),                              // TagLo
        uint32_t(rng()),                              // ErrorEPC
        uint32_t(rng()),                              // EPC
    };
    std::memcpy(c.cp0, values, sizeof(values));
    if (kind.word == 0x42000006)
    {
        c.cp0[4] = 31; // TLBWR: Random stays on 31 with Wired at 31
    }

    const unsigned rs = any_reg(rng), rt = any_reg(rng), rd = any_reg(rng),
                   sa = unsigned(rng() % 32);
    const uint32_t imm =
        (rng() % 4 == 0) ? uint32_t(rng()) & 0xFFFF : uint32_t(int32_t(rng() % 64) - 32) & 0xFFFF;
    // The code after the instruction: the store routine's call starts `tail` words in.
    auto landing = [&](size_t tail) { return at + 4 * uint32_t(tail); };
    switch (kind.layout)
    {
        case L_RTYPE:
            if (std::string(kind.name).rfind("T", 0) == 0 && rng() % 3 == 0)
            {
                c.word = kind.word | r_type(rs, rs, rd, sa, 0); // a trap on equal operands
            }
            else
            {
                c.word = kind.word | r_type(rs, rt, rd, sa, 0);
            }
            c.code = {c.word};
            break;
        case L_ITYPE:
            c.word = kind.word | (rs << 21) | ((kind.word >> 26) == 1 ? 0 : rt << 16) | imm;
            if ((kind.word >> 26) == 1 && rng() % 3 == 0)
            {
                c.gpr[rs] = rs != 0 ? int64_t(int16_t(imm))
                                    : 0; // a trap on an operand equal to the immediate
            }
            c.code = {c.word};
            break;
        case L_BRANCH:
        {
            const unsigned op = kind.word >> 26;
            c.word = kind.word | 2u;
            if (op != 0x11)
            {
                // BLTZAL and BGEZAL (likely or not) do not test $ra, the register they link: the
                // manual rules it out, as such a branch cannot be restarted.
                const unsigned tested =
                    (op == 1 && (kind.word & (0x10u << 16)) && rs == RA) ? T8 : rs;
                c.word |= tested << 21;
                if (op != 1)
                {
                    c.word |= ((op == 4 || op == 5 || op == 0x14 || op == 0x15) ? rt : 0) << 16;
                }
                if (rng() % 3 == 0 && rs != 0)
                {
                    c.gpr[(c.word >> 21) & 31] =
                        int64_t(rng() % 3) - 1; // the sign tests at 0 and around it
                }
                if ((op == 4 || op == 5 || op == 0x14 || op == 0x15) && rng() % 2 == 0 && rt != 0)
                {
                    c.gpr[rt] = c.gpr[rs];
                }
            }
            c.code = {c.word, daddiu(T9, T9, 1), daddiu(T8, T8, 1)};
            break;
        }
        case L_JUMP:
            c.word = kind.word | jump(landing(3));
            c.code = {c.word, daddiu(T9, T9, 1), daddiu(T8, T8, 1)};
            break;
        case L_JUMPREG:
        {
            const unsigned target = nonzero_reg(rng);
            unsigned link = rd;
            while (link == target)
            {
                link = any_reg(rng);
            }
            c.word = kind.word | (target << 21) | ((kind.word & 0x3F) == 9 ? link << 11 : 0);
            c.gpr[target] = int64_t(int32_t(landing(3)));
            if (rng() % 4 == 0)
            {
                // A misaligned target: the fetch there raises an address error, and the handler
                // goes on at the next whole word (past the add to $t8).
                c.gpr[target] -= 4 - int64_t(1 + rng() % 3);
            }
            c.code = {c.word, daddiu(T9, T9, 1), daddiu(T8, T8, 1)};
            break;
        }
        case L_MEMORY:
        case L_CACHE:
        {
            const unsigned base = (rng() % 8 == 0) ? 0 : nonzero_reg(rng);
            if (base != 0)
            {
                c.gpr[base] = int64_t(int32_t(random_address(rng)));
                if (rng() % 16 == 0)
                {
                    c.gpr[base] ^= int64_t(rng() << 32); // upper bits that do not extend the sign
                }
            }
            c.word = kind.word | (base << 21) |
                     ((kind.layout == L_CACHE ? unsigned(rng() % 32) : rt) << 16) | imm;
            // A halfword, word or doubleword access to an address not aligned to its size raises an
            // address error: a third of them keep such an address, the others are aligned (the
            // unaligned forms LWL ... SDR and the byte accesses take any).
            const unsigned size = rng() % 3 == 0 ? 1 : memory_access_size(kind.word >> 26);
            if (size > 1 && base != 0)
            {
                const uint32_t ea = uint32_t(c.gpr[base]) + uint32_t(int32_t(int16_t(imm)));
                c.gpr[base] -= ea & (size - 1);
            }
            else if (size > 1)
            {
                c.word &= ~uint32_t(size - 1);
            }
            c.code = {c.word};
            break;
        }
        case L_MFC0:
        {
            // Count and Random too: every engine counts each instruction's time alike.
            const unsigned reg = unsigned(rng() % 32);
            c.word = kind.word | (rt << 16) | (reg << 11);
            c.code = {c.word};
            break;
        }
        case L_MTC0:
        {
            const unsigned reg = unsigned(rng() % 32);
            const unsigned src =
                (reg == CP0_STATUS_REG || reg == CP0_COUNT_REG) ? nonzero_reg(rng) : rt;
            if (reg == CP0_STATUS_REG)
            {
                c.gpr[src] = int64_t(0x30000000u | (uint32_t(c.gpr[src]) & 0x0400FF00u)) |
                             (c.gpr[src] & ~0xFFFFFFFFll);
            }
            else if (reg == CP0_COUNT_REG)
            {
                c.gpr[src] &= 0x0FFFFFFF; // far from Compare
            }
            c.word = kind.word | (src << 16) | (reg << 11);
            c.code = {c.word};
            break;
        }
        case L_FIXED:
            c.word = kind.word;
            c.code = {c.word};
            break;
        case L_ERET:
        {
            // Now and then a misaligned return: its fetch faults and the handler goes on past the
            // add to $t8.
            const uint32_t back =
                (rng() % 4 == 0) ? landing(4) + 1 + uint32_t(rng() % 3) : landing(5);
            c.word = kind.word;
            c.code = {lui(K0, back), ori(K0, K0, back), mtc0(K0, CP0_EPC_REG), c.word,
                      daddiu(T8, T8, 1)};
            break;
        }
        case L_COP1MOVE:
            c.word = kind.word | (rt << 16) | (unsigned(rng() % 32) << 11);
            c.code = {c.word};
            break;
        case L_COP1CTRL:
            c.word = kind.word | (rt << 16) | ((rng() % 4 == 0 ? 0u : 31u) << 11);
            c.code = {c.word};
            break;
        case L_COP1ARITH:
            c.word = kind.word | (unsigned(rng() % 32) << 16) | (unsigned(rng() % 32) << 11) |
                     (unsigned(rng() % 32) << 6);
            c.code = {c.word};
            break;
    }
    return c;
}

// The shared code: the exception handler at both vectors, the loader and the storer. The handler
// returns to the whole word after EPC (a misaligned fetch's EPC is the address itself).
void write_routines(TestMachine &m)
{
    const uint32_t handler[] = {mfc0(K0, CP0_EPC_REG),
                                daddiu(K0, K0, 4),
                                ori(K0, K0, 3),
                                i_type(0x0E, K0, K0, 3), // xori: the low bits
                                mtc0(K0, CP0_EPC_REG),
                                NOP,
                                ERET};
    for (uint32_t vector : {0x000u, 0x180u})
    {
        for (size_t i = 0; i < std::size(handler); ++i)
        {
            m.write_word(vector + 4 * uint32_t(i), handler[i]);
        }
    }

    std::vector<uint32_t> load = {ld(AT, IN_STATUS, K1), mtc0(AT, CP0_STATUS_REG), NOP,
                                  ld(AT, IN_FCR31, K1),
                                  0x44C00000u | (AT << 16) | (31u << 11)}; // ctc1 $at, $31
    for (unsigned f = 0; f < 32; ++f)
    {
        load.push_back(ldc1(f, IN_FPR + 8 * f, K1));
    }
    load.insert(load.end(), {ld(AT, IN_HI, K1), r_type(AT, 0, 0, 0, 0x11), ld(AT, IN_LO, K1),
                             r_type(AT, 0, 0, 0, 0x13)});
    for (size_t i = 0; i < std::size(loaded_cp0); ++i)
    {
        load.push_back(ld(AT, IN_CP0 + 8 * uint32_t(i), K1));
        load.push_back(mtc0(AT, loaded_cp0[i]));
    }
    // The LL bit: set by a load linked when the state asks for it.
    load.insert(load.end(),
                {ld(AT, IN_LINK, K1), i_type(0x04, AT, 0, 2), NOP, i_type(0x30, K1, AT, 0)});
    // The last value moved to CP0, through a number without a register.
    load.insert(load.end(), {ld(AT, IN_LATCH, K1), mtc0(AT, 7)});
    for (unsigned r = 2; r < 31; ++r)
    {
        if (r != K0 && r != K1)
        {
            load.push_back(ld(r, IN_GPR + 8 * r, K1));
        }
    }
    load.insert(load.end(), {ld(AT, IN_GPR + 8 * AT, K1), jr(K0), ld(RA, IN_GPR + 8 * RA, K1)});
    m.load(LOAD_PHYS, load);

    std::vector<uint32_t> dump;
    for (unsigned r = 1; r < 32; ++r)
    {
        if (r != K0 && r != K1)
        {
            dump.push_back(sd(r, OUT_GPR + 8 * r, K1));
        }
    }
    dump.insert(dump.end(), {r_type(0, 0, AT, 0, 0x10), sd(AT, OUT_HI, K1),
                             r_type(0, 0, AT, 0, 0x12), sd(AT, OUT_LO, K1)});
    for (unsigned f = 0; f < 32; ++f)
    {
        dump.push_back(sdc1(f, OUT_FPR + 8 * f, K1));
    }
    dump.insert(dump.end(),
                {0x44400000u | (AT << 16) | (31u << 11), sw(AT, OUT_FCR31, K1)}); // cfc1 $at, $31
    for (unsigned n = 0; n < 32; ++n)
    {
        dump.push_back(mfc0(AT, n));
        dump.push_back(sw(AT, OUT_CP0 + 4 * n, K1));
    }
    // The LL bit, through a store conditional.
    dump.insert(dump.end(),
                {ori(AT, 0, 1), i_type(0x38, K1, AT, OUT_SC), sw(AT, OUT_LLBIT, K1), jr(K0), NOP});
    m.load(DUMP_PHYS, dump);
}

struct Program
{
    std::vector<Case> cases;
    std::vector<uint8_t> scratch;
};

Program make_program(unsigned per_kind)
{
    Program p;
    std::mt19937_64 rng(0x5EEDC0DE);
    static const std::vector<Kind> all = kinds();
    for (unsigned round = 0; round < per_kind; ++round)
    {
        for (const Kind &k : all)
        {
            const uint32_t slot = uint32_t(p.cases.size());
            const uint32_t at =
                0x80000000u | (CASES_PHYS + slot * CASE_WORDS * 4 + 4 * CASE_PREFIX);
            p.cases.push_back(make_case(k, at, rng));
        }
    }
    p.scratch.resize(SCRATCH_BYTES);
    for (uint8_t &b : p.scratch)
    {
        b = uint8_t(rng());
    }
    return p;
}

void write_dword(TestMachine &m, uint32_t phys, uint64_t v)
{
    m.write_word(phys, uint32_t(v >> 32));
    m.write_word(phys + 4, uint32_t(v));
}

// Lays the program out in the machine's memory.
void install(TestMachine &m, const Program &p)
{
    write_routines(m);
    for (size_t n = 0; n < p.cases.size(); ++n)
    {
        const Case &c = p.cases[n];
        const uint32_t record = RECORDS_PHYS + uint32_t(n) * RECORD_BYTES;
        const uint32_t slot = CASES_PHYS + uint32_t(n) * CASE_WORDS * 4;
        const uint32_t after_load = 0x80000000u | (slot + 4 * CASE_PREFIX);
        std::vector<uint32_t> code = {lui(K1, 0x80000000u | record),
                                      ori(K1, K1, record),
                                      SYSCALL,
                                      lui(K0, after_load),
                                      ori(K0, K0, after_load),
                                      jump(0x80000000u | LOAD_PHYS),
                                      NOP};
        EXPECT_EQ(code.size(), CASE_PREFIX);
        code.insert(code.end(), c.code.begin(), c.code.end());
        const uint32_t after_dump = 0x80000000u | (slot + 4 * uint32_t(code.size() + 4));
        code.insert(code.end(), {lui(K0, after_dump), ori(K0, K0, after_dump),
                                 jump(0x80000000u | DUMP_PHYS), NOP});
        EXPECT_LE(code.size() + 1, CASE_WORDS);
        code.resize(CASE_WORDS, NOP);
        m.load(slot, code);

        for (unsigned r = 0; r < 32; ++r)
        {
            write_dword(m, record + IN_GPR + 8 * r, uint64_t(c.gpr[r]));
            write_dword(m, record + IN_FPR + 8 * r, c.fpr[r]);
        }
        write_dword(m, record + IN_HI, uint64_t(c.hi));
        write_dword(m, record + IN_LO, uint64_t(c.lo));
        write_dword(m, record + IN_FCR31, c.fcr31);
        write_dword(m, record + IN_STATUS, c.status);
        write_dword(m, record + IN_LINK, c.link);
        write_dword(m, record + IN_LATCH, c.latch);
        for (size_t i = 0; i < std::size(loaded_cp0); ++i)
        {
            write_dword(m, record + IN_CP0 + 8 * uint32_t(i), c.cp0[i]);
        }
    }
    // After the last case: the end of the program.
    const uint32_t end = CASES_PHYS + uint32_t(p.cases.size()) * CASE_WORDS * 4;
    m.load(end, {lui(K1, 0xBFF00000u), sw(0, 0, K1), NOP});
    for (uint32_t i = 0; i < SCRATCH_BYTES; i += 4)
    {
        m.write_word(SCRATCH_PHYS + i, (uint32_t(p.scratch[i]) << 24) |
                                           (uint32_t(p.scratch[i + 1]) << 16) |
                                           (uint32_t(p.scratch[i + 2]) << 8) | p.scratch[i + 3]);
    }
}

struct Outcome
{
    std::vector<uint32_t> records; // the second half of every record
    std::vector<uint32_t> scratch;
    bool finished = false;
    std::vector<std::string> errors;
};

Outcome run_on(unsigned mode, const Program &p)
{
    Outcome o;
    TestMachine m(mode == EMUMODE_DYNAREC);
    install(m, p);
    m.run(mode, 2, 200000000);
    o.finished = !m.guard_hit;
    o.errors = m.errors;
    for (size_t n = 0; n < p.cases.size(); ++n)
    {
        const uint32_t record = RECORDS_PHYS + uint32_t(n) * RECORD_BYTES;
        for (uint32_t off = OUT_GPR; off < RECORD_BYTES; off += 4)
        {
            o.records.push_back(m.read_word(record + off));
        }
    }
    for (uint32_t i = 0; i < SCRATCH_BYTES; i += 4)
    {
        o.scratch.push_back(m.read_word(SCRATCH_PHYS + i));
    }
    return o;
}

// The name of the stored word at offset `off` of a record.
std::string field_name(uint32_t off)
{
    char text[32];
    if (off < OUT_FPR)
    {
        std::snprintf(text, sizeof(text), "gpr %u %s", (off - OUT_GPR) / 8,
                      (off & 4) ? "low" : "high");
    }
    else if (off < OUT_HI)
    {
        std::snprintf(text, sizeof(text), "fpr %u %s", (off - OUT_FPR) / 8,
                      (off & 4) ? "low" : "high");
    }
    else if (off < OUT_FCR31)
    {
        std::snprintf(text, sizeof(text), "%s %s", off < OUT_LO ? "hi" : "lo",
                      (off & 4) ? "low" : "high");
    }
    else if (off == OUT_FCR31)
    {
        return "fcr31";
    }
    else if (off == OUT_LLBIT)
    {
        return "ll bit";
    }
    else if (off < OUT_CP0)
    {
        return "store conditional's word";
    }
    else if (off < OUT_CP0 + 4 * 32)
    {
        std::snprintf(text, sizeof(text), "cp0 %u", (off - OUT_CP0) / 4);
    }
    else
    {
        return "";
    }
    return text;
}

std::string describe(const Case &c)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%s (%08X)", c.kind->name, c.word);
    return text;
}

// The handler the cached interpreter's decoder picks for a word (its table's entry).
void (*handler_of(r4300_core *r4300, uint32_t word))(void)
{
    precomp_instr inst[2];
    std::memset(inst, 0, sizeof(inst));
    precomp_block block{};
    block.block = inst;
    block.start = 0x80000000;
    block.end = 0xFFFFFFF0;
    inst[0].addr = 0x80001800;
    r4300_decode(&inst[0], r4300, r4300_get_idec(word), word, 0, &block);
    return inst[0].ops;
}

} // namespace

// The cases cover every entry of the interpreters' tables that is an instruction (not a reserved
// or unimplemented one).
TEST(EnginesAgree, TheSweepCoversEveryInstructionOfTheTables)
{
    TestMachine m;
    m.power_on(EMUMODE_INTERPRETER);
    std::set<void (*)(void)> table;
    auto add = [&](uint32_t word)
    {
        void (*h)(void) = handler_of(m.r4300, word);
        if (h != cached_interp_NI && h != cached_interp_RESERVED)
        {
            table.insert(h);
        }
    };
    for (uint32_t op = 0; op < 64; ++op)
    {
        add(op << 26);
    }
    for (uint32_t f = 0; f < 64; ++f)
    {
        add(f);               // SPECIAL
        add(0x42000000u | f); // CP0 operations
        for (uint32_t fmt = 16; fmt < 32; ++fmt)
        {
            add(0x44000000u | (fmt << 21) | f); // the CP1 formats
        }
    }
    for (uint32_t r = 0; r < 32; ++r)
    {
        add(0x04000000u | (r << 16)); // REGIMM
        add(0x40000000u | (r << 21)); // CP0 moves
        add(0x44000000u | (r << 21)); // CP1 moves and branches
        add(0x45000000u | (r << 16)); // BC1 conditions
        add(0x48000000u | (r << 21)); // CP2
    }
    EXPECT_GT(table.size(), 100u);
    const Program p = make_program(1);
    std::set<void (*)(void)> covered;
    for (const Case &c : p.cases)
    {
        covered.insert(handler_of(m.r4300, c.word));
    }
    for (auto h : table)
    {
        EXPECT_TRUE(covered.count(h) != 0)
            << "no case runs the handler at " << reinterpret_cast<const void *>(h);
    }
}

TEST(EnginesAgree, EveryInstructionLeavesTheSameStateOnEachEngine)
{
    const Program p = make_program(12);
    ASSERT_LE(p.cases.size(), MAX_CASES);
    const Outcome pure = run_on(EMUMODE_PURE_INTERPRETER, p);
    ASSERT_TRUE(pure.finished) << "the pure interpreter did not reach the end";
    const size_t words = (RECORD_BYTES - OUT_GPR) / 4;
    // Each case starts with a system call: a case whose Cause names another exception raised it.
    std::map<uint32_t, int> raised;
    for (size_t n = 0; n < p.cases.size(); ++n)
    {
        ++raised[(pure.records[n * words + (OUT_CP0 + 4 * CP0_CAUSE_REG - OUT_GPR) / 4] >> 2) & 31];
    }
    EXPECT_GT(raised[4], 10) << "loads and fetches with an address error";
    EXPECT_GT(raised[5], 10) << "stores with an address error";
    EXPECT_GT(raised[2] + raised[3], 10) << "TLB misses";
    for (unsigned mode : {EMUMODE_INTERPRETER, EMUMODE_DYNAREC})
    {
        const char *engine = mode == EMUMODE_INTERPRETER ? "cached interpreter" : "recompiler";
        SCOPED_TRACE(engine);
        const Outcome other = run_on(mode, p);
        ASSERT_TRUE(other.finished) << engine << " did not reach the end";
        EXPECT_EQ(other.errors, pure.errors);
        std::map<std::string, int> reported;
        for (size_t n = 0; n < p.cases.size(); ++n)
        {
            const Case &c = p.cases[n];
            for (size_t w = 0; w < words; ++w)
            {
                const uint32_t off = OUT_GPR + 4 * uint32_t(w);
                const std::string field = field_name(off);
                if (field.empty())
                {
                    continue;
                }
                const uint32_t want = pure.records[n * words + w],
                               got = other.records[n * words + w];
                if (want != got && reported[c.kind->name]++ < 3)
                {
                    ADD_FAILURE() << describe(c) << ", case " << n << ": " << field << " is "
                                  << std::hex << got << ", the pure interpreter's " << want;
                }
            }
        }
        EXPECT_TRUE(other.scratch == pure.scratch) << "the memory the stores reach differs";
    }
}

} // namespace r4300test
