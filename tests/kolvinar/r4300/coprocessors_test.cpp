// The VR4300's rules for the coprocessor registers, run as programs on the three engines: the FPU
// compares, the bits of every CP0 register that a write reaches, the timer bit, and the FPU
// register file with FR clear and set.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "programs.h"

using namespace r4300test;

namespace
{

// An image whose general exception handler records Cause at 0x80000808 and EPC at 0x8000080C
// (counting the entries at 0x80000800) and returns to EPC + 4.
std::string recording_image(const std::string &main_code)
{
    return R"(
    .org 0x0
    EXIT
    .org 0x180
    lui $k1, 0x8000
    lw $k0, 0x800($k1)
    addiu $k0, $k0, 1
    sw $k0, 0x800($k1)
    mfc0 $k0, $13
    sw $k0, 0x808($k1)
    mfc0 $k0, $14
    sw $k0, 0x80C($k1)
    addiu $k0, $k0, 4
    mtc0 $k0, $14
    nop
    eret
    .org 0x1000
main:
)" + main_code +
           "\n    EXIT\n";
}

// Operands of the compares: signed zeros, ones, infinities, quiet NaNs (the top fraction bit
// clear, as MIPS has them), signalling NaNs (that bit set) and denormals, one of them with that
// bit set.
struct Operand
{
    const char *name;
    uint32_t s;
    uint64_t d;
};

const Operand operands[] = {
    {"+0", 0x00000000, 0x0000000000000000},        {"-0", 0x80000000, 0x8000000000000000},
    {"+1", 0x3F800000, 0x3FF0000000000000},        {"-1", 0xBF800000, 0xBFF0000000000000},
    {"+inf", 0x7F800000, 0x7FF0000000000000},      {"-inf", 0xFF800000, 0xFFF0000000000000},
    {"qnan", 0x7FBFFFFF, 0x7FF7FFFFFFFFFFFF},      {"-qnan", 0xFF800001, 0xFFF0000000000001},
    {"snan", 0x7FC00000, 0x7FF8000000000000},      {"denormal", 0x00000001, 0x0000000000000001},
    {"-denormal", 0x807FFFFF, 0x800FFFFFFFFFFFFF}, {"big denormal", 0x00400000, 0x0008000000000000},
};

const char *const conditions[16] = {"f",  "un",   "eq",  "ueq", "olt", "ult", "ole", "ule",
                                    "sf", "ngle", "seq", "ngl", "lt",  "nge", "le",  "ngt"};

bool is_nan(const Operand &o, bool dbl)
{
    return dbl ? (o.d & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull
               : (o.s & 0x7FFFFFFFu) > 0x7F800000u;
}

bool is_snan(const Operand &o, bool dbl)
{
    return is_nan(o, dbl) && (dbl ? (o.d & 0x0008000000000000ull) != 0 : (o.s & 0x00400000u) != 0);
}

double value_of(const Operand &o, bool dbl)
{
    if (dbl)
    {
        double v;
        std::memcpy(&v, &o.d, 8);
        return v;
    }
    float v;
    std::memcpy(&v, &o.s, 4);
    return v;
}

struct CompareCase
{
    unsigned cond;
    bool dbl;
    bool enabled; // the Invalid Operation enable bit
    unsigned a, b;
};

const uint32_t FCR31_C = 0x00800000, CAUSE_V = 0x00010000, ENABLE_V = 0x00000800,
               FLAG_V = 0x00000040;
const uint32_t CAUSE_Z = 0x00008000;

// What the chip leaves in FCR31 and whether it takes the exception, from its rules: the
// condition holds when the operands are unordered and cond bit 0 is set, or they are ordered and
// equal (bit 1) or less (bit 2); a signalling NaN, or any NaN with cond bit 3, is an invalid
// operation. `before` is FCR31 before the compare.
uint32_t expected_fcr31(const CompareCase &c, uint32_t before, bool *exception)
{
    const Operand &a = operands[c.a];
    const Operand &b = operands[c.b];
    const bool unordered = is_nan(a, c.dbl) || is_nan(b, c.dbl);
    const bool invalid = is_snan(a, c.dbl) || is_snan(b, c.dbl) || (unordered && (c.cond & 8));
    const double x = value_of(a, c.dbl);
    const double y = value_of(b, c.dbl);
    const bool holds =
        unordered ? (c.cond & 1) != 0 : (((c.cond & 2) && x == y) || ((c.cond & 4) && x < y));
    *exception = invalid && c.enabled;
    uint32_t after = before & ~0x0003F000u;
    if (invalid)
    {
        after |= CAUSE_V;
    }
    if (*exception)
    {
        return after; // no flag, and the condition bit keeps its value
    }
    if (invalid)
    {
        after |= FLAG_V;
    }
    return holds ? (after | FCR31_C) : (after & ~FCR31_C);
}

// Every compare over the pairs that matter: each operand against +1 and against itself, each
// against a quiet and a signalling NaN, and the orderings among zeros, infinities and denormals.
std::vector<CompareCase> compare_cases()
{
    std::vector<std::pair<unsigned, unsigned>> pairs;
    const unsigned n = std::size(operands);
    for (unsigned k = 0; k < n; ++k)
    {
        pairs.push_back({k, 2});
        pairs.push_back({2, k});
        pairs.push_back({k, k});
        pairs.push_back({k, 6});
        pairs.push_back({8, k});
    }
    const std::pair<unsigned, unsigned> orders[] = {{0, 1},  {1, 0},  {4, 5},  {5, 4},
                                                    {9, 0},  {10, 0}, {1, 10}, {9, 11},
                                                    {11, 9}, {10, 9}, {3, 10}, {11, 4}};
    pairs.insert(pairs.end(), std::begin(orders), std::end(orders));
    std::vector<CompareCase> cases;
    for (bool enabled : {false, true})
    {
        for (bool dbl : {false, true})
        {
            for (unsigned cond = 0; cond < 16; ++cond)
            {
                for (const auto &p : pairs)
                {
                    cases.push_back({cond, dbl, enabled, p.first, p.second});
                }
            }
        }
    }
    return cases;
}

// FCR31 before case k: the enable bit of the case, the condition bit opposite to what the
// compare computes (so that an unwritten result shows) and, with the exception disabled, a stale
// cause bit and the V flag on every other case (the flag is sticky, the cause is not).
uint32_t fcr31_before(const CompareCase &c, size_t k)
{
    bool exception = false;
    const uint32_t computed = expected_fcr31(c, 0, &exception);
    uint32_t v = ((computed & FCR31_C) ? 0 : FCR31_C) | (c.enabled ? ENABLE_V : CAUSE_Z);
    if (!c.enabled && (k & 1))
    {
        v |= FLAG_V;
    }
    return v;
}

// Records of 12 bytes from 0x80002000: FCR31 after the compare, the Cause the handler saw (0 when
// no exception was taken) and the EPC it saw less the compare's own address. A loop runs the
// table of cases (FCR31 before, the two operands' addresses, the compare's stub); each operand is
// a doubleword whose low word is the single value.
std::string compare_program(const std::vector<CompareCase> &cases)
{
    char line[200];
    std::snprintf(line, sizeof(line), "    li $s3, %zu\n", cases.size());
    std::string code = R"(
    la $s0, operands
    la $s2, table
    lui $s1, 0x8000
    ori $s1, $s1, 0x2000
    lui $k1, 0x8000
)" + std::string(line) +
                       R"(
1:  lw $t0, 0($s2)
    ctc1 $t0, $31
    lw $t1, 4($s2)
    lw $t2, 8($s2)
    lw $t3, 12($s2)
    ldc1 $f2, 0($t1)
    ldc1 $f4, 0($t2)
    jalr $t3
    nop
    cfc1 $t0, $31
    sw $t0, 0($s1)
    lw $t1, 0x808($k1)
    sw $t1, 4($s1)
    sw $zero, 0x808($k1)
    lw $t1, 0x80C($k1)
    subu $t1, $t1, $t3
    sw $t1, 8($s1)
    addiu $s1, $s1, 12
    addiu $s3, $s3, -1
    bnez $s3, 1b
    addiu $s2, $s2, 16
    ctc1 $zero, $31
    b 9f
    nop
    .org 0x40000
stubs:
)";
    for (int dbl = 0; dbl < 2; ++dbl)
    {
        for (unsigned cond = 0; cond < 16; ++cond)
        {
            std::snprintf(line, sizeof(line),
                          "    c.%s.%s $f2, $f4\n    jr $ra\n    nop\n    nop\n", conditions[cond],
                          dbl ? "d" : "s");
            code += line;
        }
    }
    code += "    .align 3\noperands:\n";
    for (const Operand &o : operands)
    {
        std::snprintf(line, sizeof(line), "    .dword 0x%08x, 0x%016llx\n", o.s,
                      (unsigned long long)o.d);
        code += line;
    }
    code += "table:\n";
    for (size_t k = 0; k < cases.size(); ++k)
    {
        const CompareCase &c = cases[k];
        const unsigned stub = 16 * (16 * (c.dbl ? 1 : 0) + c.cond);
        const unsigned dw = c.dbl ? 8 : 0;
        std::snprintf(line, sizeof(line),
                      "    .word 0x%08x, operands + %u, operands + %u, stubs + %u\n",
                      fcr31_before(c, k), 16 * c.a + dw, 16 * c.b + dw, stub);
        code += line;
    }
    return code + "9:\n";
}

} // namespace

TEST_F(ProgramTest, FpuComparesFollowTheConditionsAndRaiseInvalidOperationAsTheChipDoes)
{
    const std::vector<CompareCase> cases = compare_cases();
    ASSERT_LE(0x2000 + 12 * cases.size(), 0x20000u) << "the records lie in the compared RDRAM";
    const Runs r = run_both(recording_image(compare_program(cases)));
    expect_same_state(r.pure_state, r.cached_state);
    const ArchState &s = r.pure_state;
    int failures = 0;
    unsigned exceptions = 0;
    for (size_t k = 0; k < cases.size() && failures < 20; ++k)
    {
        const CompareCase &c = cases[k];
        bool exception = false;
        const uint32_t want = expected_fcr31(c, fcr31_before(c, k), &exception);
        const uint32_t *rec = &s.ram[(0x2000 + 12 * k) / 4];
        const uint32_t cause = rec[1];
        const bool taken = cause != 0;
        exceptions += taken ? 1 : 0;
        if (rec[0] != want || taken != exception ||
            (taken && ((cause & 0x8000007Cu) != 0x3Cu || rec[2] != 0)))
        {
            ++failures;
            ADD_FAILURE() << "c." << conditions[c.cond] << (c.dbl ? ".d " : ".s ")
                          << operands[c.a].name << ", " << operands[c.b].name
                          << (c.enabled ? " (V enabled)" : "") << std::hex << ": FCR31 " << rec[0]
                          << " (want " << want << "), Cause " << cause << ", EPC offset " << rec[2]
                          << (exception ? " (want the exception)" : " (want none)");
        }
    }
    EXPECT_EQ(log_count(s), exceptions) << "one exception for each case that took one";
    EXPECT_GT(exceptions, 0u);
}

namespace
{

struct Cp0Bits
{
    unsigned reg;
    uint32_t writable; // the bits a write reaches; the others keep their value
    const char *name;
};

// The 32-bit view that MTC0 and MFC0 give. The numbers without a register (7, 21-25, 31) read
// back the last value written to any CP0 register, so they appear fully writable here.
const Cp0Bits cp0_bits[] = {
    {0, 0x8000003F, "Index"},    {2, 0x3FFFFFFF, "EntryLo0"},  {3, 0x3FFFFFFF, "EntryLo1"},
    {4, 0xFF800000, "Context"},  {5, 0x01FFE000, "PageMask"},  {6, 0x0000003F, "Wired"},
    {7, 0xFFFFFFFF, "7"},        {8, 0x00000000, "BadVAddr"},  {9, 0xFFFFFFFF, "Count"},
    {10, 0xFFFFE0FF, "EntryHi"}, {11, 0xFFFFFFFF, "Compare"},  {12, 0xFF77FFFF, "Status"},
    {13, 0x00000300, "Cause"},   {14, 0xFFFFFFFF, "EPC"},      {15, 0x00000000, "PRId"},
    {16, 0x0F00800F, "Config"},  {17, 0xFFFFFFFF, "LLAddr"},   {18, 0xFFFFFFFB, "WatchLo"},
    {19, 0x0000000F, "WatchHi"}, {20, 0x00000000, "XContext"}, {21, 0xFFFFFFFF, "21"},
    {22, 0xFFFFFFFF, "22"},      {23, 0xFFFFFFFF, "23"},       {24, 0xFFFFFFFF, "24"},
    {25, 0xFFFFFFFF, "25"},      {26, 0x000000FF, "PErr"},     {27, 0x00000000, "CacheErr"},
    {28, 0x0FFFFFC0, "TagLo"},   {29, 0x00000000, "TagHi"},    {30, 0xFFFFFFFF, "ErrorEPC"},
    {31, 0xFFFFFFFF, "31"},
};

} // namespace

// Each register is read, written with all ones and read, written with zeros and read (Count at
// once: the instruction after its write reads the written value). Status and Config get their
// values back afterwards. Then the latch of the unused numbers, and Random within Wired..31.
TEST_F(ProgramTest, Cp0WritesReachOnlyTheWritableBits)
{
    std::string code = "    lui $s1, 0x8000\n    ori $s1, $s1, 0x2000\n    li $t1, -1\n";
    char line[240];
    for (const Cp0Bits &b : cp0_bits)
    {
        const char *gap = b.reg == 9 ? "" : "    nop\n";
        std::snprintf(
            line, sizeof(line),
            "    mfc0 $t0, $%u\n    sw $t0, 0($s1)\n    move $t2, $t0\n    mtc0 $t1, $%u\n%s    "
            "mfc0 $t0, $%u\n"
            "    sw $t0, 4($s1)\n    mtc0 $zero, $%u\n%s    mfc0 $t0, $%u\n    sw $t0, 8($s1)\n"
            "    addiu $s1, $s1, 12\n",
            b.reg, b.reg, gap, b.reg, b.reg, gap, b.reg);
        code += line;
        if (b.reg == 12 || b.reg == 16)
        {
            std::snprintf(line, sizeof(line), "    mtc0 $t2, $%u\n    nop\n", b.reg);
            code += line;
        }
    }
    code += R"(
    li $t1, 0x12345678
    mtc0 $t1, $14
    mfc0 $t0, $7
    sw $t0, 0($s1)
    mfc0 $t0, $21
    sw $t0, 4($s1)
    mfc0 $t0, $25
    sw $t0, 8($s1)
    li $t1, 0x0BADF00D
    mtc0 $t1, $15
    mfc0 $t0, $31
    sw $t0, 12($s1)
    mfc0 $t0, $15
    sw $t0, 16($s1)
    addiu $s1, $s1, 20
    mtc0 $zero, $6
    li $t3, 8
1:  mfc0 $t0, $1
    sw $t0, 0($s1)
    addiu $t3, $t3, -1
    bnez $t3, 1b
    addiu $s1, $s1, 4
    li $t0, 20
    mtc0 $t0, $6
    li $t0, 5
    mtc0 $t0, $1
    li $t3, 8
2:  mfc0 $t0, $1
    sw $t0, 0($s1)
    addiu $t3, $t3, -1
    bnez $t3, 2b
    addiu $s1, $s1, 4
)";
    const Runs r = run_both(program(code));
    expect_same_state(r.pure_state, r.cached_state);
    const ArchState &s = r.pure_state;
    EXPECT_EQ(std::count_if(r.pure->errors.begin(), r.pure->errors.end(),
                            [](const std::string &e)
                            { return e.find("Unknown MTC0 write") != std::string::npos; }),
              7)
        << "the first write of each unused number is logged";
    const uint32_t *rec = &s.ram[0x2000 / 4];
    for (const Cp0Bits &b : cp0_bits)
    {
        SCOPED_TRACE(b.name);
        const uint32_t before = rec[0];
        EXPECT_EQ(rec[1], (before & ~b.writable) | b.writable)
            << std::hex << "after all ones, before " << before;
        EXPECT_EQ(rec[2], before & ~b.writable) << std::hex << "after zeros, before " << before;
        rec += 3;
    }
    EXPECT_EQ(s.cp0[CP0_STATUS_REG], 0x34000000u) << "Status written back";
    EXPECT_EQ(s.cp0[CP0_CONFIG_REG], 0x0006E463u) << "Config written back";
    EXPECT_EQ(rec[0], 0x12345678u) << "7 reads the last value written (to EPC)";
    EXPECT_EQ(rec[1], 0x12345678u) << "21 too";
    EXPECT_EQ(rec[2], 0x12345678u) << "25 too";
    EXPECT_EQ(rec[3], 0x0BADF00Du) << "31 after a write to the read-only PRId";
    EXPECT_EQ(rec[4], 0x00000B22u) << "PRId";
    rec += 5;
    for (int k = 0; k < 16; ++k)
    {
        const uint32_t low = k < 8 ? 0 : 20;
        EXPECT_GE(rec[k], low) << "Random read " << k;
        EXPECT_LE(rec[k], 31u) << "Random read " << k;
    }
}

// The timer bit IP7 comes up when Count reaches Compare, and only a write of Compare takes it
// down: not an exception, its return, a write of Cause or one of Count. A Compare written with the
// value Count holds at that instruction (the boot code's zeroing of Count then Compare) is reached
// only when Count comes round again; one written a count ahead is reached at the next instruction.
// Interrupt lines leave the exception code alone while no interrupt is taken.
TEST_F(ProgramTest, TimerBitRisesAtCompareAndFallsOnlyOnACompareWrite)
{
    const Runs r = run_both(recording_image(R"(
    lui $s1, 0x8000
    ori $s1, $s1, 0x2000
    mtc0 $zero, $13
    mtc0 $zero, $9
    mtc0 $zero, $11
    li $t3, 4
3:  addiu $t3, $t3, -1
    bnez $t3, 3b
    nop
    mfc0 $t0, $13
    sw $t0, 0($s1)
    syscall
    mfc0 $t0, $13
    sw $t0, 4($s1)
    mfc0 $t1, $9
    addiu $t1, $t1, 100
    mtc0 $t1, $11
    li $t3, 200
1:  addiu $t3, $t3, -1
    bnez $t3, 1b
    nop
    mfc0 $t0, $13
    sw $t0, 8($s1)
    mtc0 $zero, $13
    li $t1, 0x1000
    mtc0 $t1, $9
    nop
    mfc0 $t0, $13
    sw $t0, 12($s1)
    syscall
    mfc0 $t0, $13
    sw $t0, 16($s1)
    mfc0 $t1, $9
    lui $t2, 0x10
    addu $t1, $t1, $t2
    mtc0 $t1, $11
    nop
    mfc0 $t0, $13
    sw $t0, 20($s1)
    mfc0 $t1, $9
    addiu $t1, $t1, -300
    mtc0 $t1, $11
    li $t3, 200
2:  addiu $t3, $t3, -1
    bnez $t3, 2b
    nop
    mfc0 $t0, $13
    sw $t0, 24($s1)
    li $t1, 0x40000
    mtc0 $t1, $9
    mtc0 $t1, $11
    li $t3, 20
4:  addiu $t3, $t3, -1
    bnez $t3, 4b
    nop
    mfc0 $t0, $13
    sw $t0, 28($s1)
    li $t1, 0x50000
    addiu $t2, $t1, 1
    mtc0 $t1, $9
    mtc0 $t2, $11
    li $t3, 4
5:  addiu $t3, $t3, -1
    bnez $t3, 5b
    nop
    mfc0 $t0, $13
    sw $t0, 32($s1)
)"));
    expect_same_state(r.pure_state, r.cached_state);
    const ArchState &s = r.pure_state;
    const uint32_t *rec = &s.ram[0x2000 / 4];
    EXPECT_EQ(rec[0], 0xB000007Cu)
        << std::hex << "Compare written with the Count just written: " << rec[0];
    EXPECT_EQ(rec[1], 0x00000020u) << std::hex << "after the system call: " << rec[1];
    EXPECT_EQ(rec[2], 0x00008020u) << std::hex << "Count reached Compare: " << rec[2];
    EXPECT_EQ(rec[3], 0x00008020u) << "after writes of Cause and Count";
    EXPECT_EQ(s.ram[0x808 / 4] & 0x8000, 0x8000u)
        << "the second system call's Cause shows the timer";
    EXPECT_EQ(rec[4], 0x00008020u) << "after its return";
    EXPECT_EQ(rec[5], 0x00000020u) << "a Compare write clears it";
    EXPECT_EQ(rec[6], 0x00000020u) << "a Compare already passed lies a period away";
    EXPECT_EQ(rec[7], 0x00000020u) << "a Compare equal to Count lies a period away";
    EXPECT_EQ(rec[8], 0x00008020u) << "a Compare one count ahead is reached";
    EXPECT_EQ(log_count(s), 2u);
}

// With FR clear the FPU has 16 registers of 64 bits, named by even numbers: an odd number is the
// upper half of the even register in MTC1, MFC1, LWC1 and SWC1, and the even register itself in
// DMTC1, DMFC1, LDC1, SDC1 and the arithmetic. With FR set all 32 are registers of their own. The
// values loaded with FR set stay through a stretch with FR clear and back.
TEST_F(ProgramTest, FpuRegisterFileWithFrClearAndSet)
{
    const Runs r = run_both(program(R"(
    la $a0, data
    ldc1 $f0, 0($a0)
    ldc1 $f1, 8($a0)
    ldc1 $f2, 16($a0)
    ldc1 $f3, 24($a0)
    ldc1 $f4, 32($a0)
    ldc1 $f5, 40($a0)
    ldc1 $f6, 48($a0)
    ldc1 $f7, 56($a0)
    ldc1 $f12, 64($a0)
    ldc1 $f13, 72($a0)
    ldc1 $f16, 80($a0)
    ldc1 $f17, 88($a0)
    mfc0 $t9, $12
    lui $t8, 0x0400
    nor $t8, $t8, $zero
    and $t8, $t9, $t8
    mtc0 $t8, $12
    nop
    dmfc1 $s0, $f0
    dmfc1 $s1, $f1
    mfc1 $s2, $f1
    mfc1 $s3, $f0
    li $t0, 0xCAFEBABE
    mtc1 $t0, $f3
    lwc1 $f5, 96($a0)
    swc1 $f5, 112($a0)
    swc1 $f4, 116($a0)
    ldc1 $f7, 104($a0)
    sdc1 $f7, 120($a0)
    ld $t0, 128($a0)
    dmtc1 $t0, $f9
    dmfc1 $s4, $f9
    add.s $f11, $f1, $f3
    add.d $f15, $f13, $f13
    cvt.s.w $f17, $f17
    mtc0 $t9, $12
    nop
    dmfc1 $s5, $f1
    dmfc1 $s6, $f3
    add.s $f19, $f0, $f2
    mfc1 $s7, $f19
    b 9f
    nop
    .align 3
data:
    .dword 0x111111113F800000, 0x1111222211112222, 0x2222222240000000, 0x3333333333333333
    .dword 0x4444444444444444, 0x5555555555555555, 0x6666666666666666, 0x7777777777777777
    .dword 0x3FF8000000000000, 0x1313131313131313, 0xAAAAAAAA00000007, 0x1717171717171717
    .word 0x5A5A5A5A, 0
    .dword 0x0123456789ABCDEF
    .dword 0, 0
    .dword 0xFEDCBA9876543210
9:
)"));
    expect_same_state(r.pure_state, r.cached_state);
    const ArchState &s = r.pure_state;
    const uint32_t data = (uint32_t(s.regs[4]) & 0x1FFFFFFF) / 4;
    // FR clear
    EXPECT_EQ(uint64_t(s.regs[16]), 0x111111113F800000ull) << "DMFC1 of an even register";
    EXPECT_EQ(uint64_t(s.regs[17]), 0x111111113F800000ull)
        << "DMFC1 of an odd number reads the even register";
    EXPECT_EQ(s.regs[18], 0x11111111) << "MFC1 of an odd number reads the upper half";
    EXPECT_EQ(s.regs[19], 0x3F800000) << "MFC1 of an even number reads the lower half";
    EXPECT_EQ(s.fpr[2], 0xCAFEBABE40000000ull) << "MTC1 to an odd number writes the upper half";
    EXPECT_EQ(s.fpr[4], 0x5A5A5A5A44444444ull) << "LWC1 to an odd number loads the upper half";
    EXPECT_EQ(s.ram[data + 28], 0x5A5A5A5Au) << "SWC1 of an odd number stores the upper half";
    EXPECT_EQ(s.ram[data + 29], 0x44444444u) << "SWC1 of an even number stores the lower half";
    EXPECT_EQ(s.fpr[6], 0x0123456789ABCDEFull) << "LDC1 to an odd number loads the even register";
    EXPECT_EQ(s.ram[data + 30], 0x01234567u) << "SDC1 of an odd number stores the even register";
    EXPECT_EQ(s.ram[data + 31], 0x89ABCDEFu);
    EXPECT_EQ(s.fpr[8], 0xFEDCBA9876543210ull) << "DMTC1 to an odd number writes the even register";
    EXPECT_EQ(uint64_t(s.regs[20]), 0xFEDCBA9876543210ull);
    EXPECT_EQ(s.fpr[10], 0x0000000040400000ull) << "ADD.S with odd numbers: the even registers";
    EXPECT_EQ(s.fpr[14], 0x4008000000000000ull) << "ADD.D with odd numbers: the even registers";
    EXPECT_EQ(s.fpr[16], 0xAAAAAAAA40E00000ull) << "CVT.S.W with an odd number: the even register";
    const std::pair<unsigned, uint64_t> untouched[] = {
        {3, 0x3333333333333333},
        {5, 0x5555555555555555},
        {7, 0x7777777777777777},
        {9, 0},
        {11, 0},
        {13, 0x1313131313131313},
        {15, 0},
        {17, 0x1717171717171717},
    };
    for (const auto &[reg, value] : untouched)
    {
        EXPECT_EQ(s.fpr[reg], value) << "register " << reg << " untouched with FR clear";
    }
    // FR set again
    EXPECT_EQ(uint64_t(s.regs[21]), 0x1111222211112222ull)
        << "an odd register keeps its value through FR clear";
    EXPECT_EQ(uint64_t(s.regs[22]), 0x3333333333333333ull);
    EXPECT_EQ(s.regs[23], 0x40400000) << "ADD.S into an odd register of its own";
    EXPECT_EQ(s.fpr[19], 0x0000000040400000ull);
    EXPECT_EQ(s.fpr[0], 0x111111113F800000ull);
    EXPECT_EQ(s.fpr[1], 0x1111222211112222ull);
}
