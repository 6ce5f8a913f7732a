// Exceptions, the TLB refill path, the timer interrupt, floating-point exceptions and the CP0
// registers without a function of their own, run as programs on both interpreters.
#include <algorithm>

#include "programs.h"

using namespace r4300test;

TEST_F(ProgramTest, ExceptionsInDelaySlotsTrapsAndCoprocessorUnusable)
{
    const Runs r = run_both(program(R"(
    lui $k1, 0x8000
    la $t0, cont1
    sw $t0, 0x804($k1)
br1:
    beq $zero, $zero, target1
    syscall
    li $s0, 1
target1:
    li $s0, 2
cont1:
    la $t0, cont2
    sw $t0, 0x804($k1)
tr:
    teq $zero, $zero
cont2:
    sw $zero, 0x804($k1)
    tne $zero, $zero
    mfc0 $t1, $12
    li $t2, 0xDFFFFFFF
    and $t1, $t1, $t2
    mtc0 $t1, $12
    nop
cu:
    add.s $f0, $f0, $f0
    la $s1, br1
    la $s2, tr
    la $s3, cu
)"));
    expect_same_state(r.pure_state, r.cached_state);
    const ArchState &s = r.pure_state;
    ASSERT_EQ(log_count(s), 3u);
    EXPECT_EQ(s.regs[16], 0); // neither the instruction after the slot nor the branch target ran
    // Every exception writes CE: 0 but for coprocessor unusable.
    EXPECT_EQ(log_entry(s, 0, 0), 0x80000020u);          // SYSCALL with BD set
    EXPECT_EQ(log_entry(s, 0, 1), uint32_t(s.regs[17])); // EPC is the branch
    EXPECT_EQ(log_entry(s, 1, 0), 0x00000034u);          // trap
    EXPECT_EQ(log_entry(s, 1, 1), uint32_t(s.regs[18]));
    EXPECT_EQ(log_entry(s, 2, 0), 0x1000002Cu); // coprocessor 1 unusable
    EXPECT_EQ(log_entry(s, 2, 1), uint32_t(s.regs[19]));
}

// Cause as power-on leaves it (BD, CE 3 and exception code 31), unchanged by the boot code's
// zeroing of Cause, Count and Compare: a Compare written with the Count it already holds is not
// reached until Count comes round again. Every exception writes CE (the coprocessor number for
// coprocessor unusable, 0 for the others); the timer bit stands only while Count has reached
// Compare and no Compare write has followed.
TEST_F(ProgramTest, CauseAfterPowerOnAndAfterEachKindOfException)
{
    const Runs r = run_both(program(R"(
    lui $k1, 0x8000
    mfc0 $s0, $13
    mtc0 $zero, $13
    mtc0 $zero, $9
    mtc0 $zero, $11
    li $t3, 20
1:  addiu $t3, $t3, -1
    bnez $t3, 1b
    nop
    mfc0 $s1, $13
    syscall
    teq $zero, $zero
    lw $t0, 0($zero)
    mfc0 $t1, $12
    li $t2, 0xDFFFFFFF
    and $t2, $t1, $t2
    mtc0 $t2, $12
    nop
    add.s $f0, $f0, $f0
    mtc0 $t1, $12
    nop
    syscall
    mfc0 $t0, $9
    addiu $t0, $t0, 200
    mtc0 $t0, $11
    ori $t2, $t1, 0x8001
    mtc0 $t2, $12
    li $t3, 1000
2:  lw $t4, 0x800($k1)
    slti $t4, $t4, 6
    beqz $t4, 3f
    addiu $t3, $t3, -1
    bnez $t3, 2b
    nop
3:  mtc0 $t1, $12
    nop
    mfc0 $s2, $13
)",
                                    "    j 0x80000180\n    nop\n"));
    expect_same_state(r.pure_state, r.cached_state);
    const ArchState &s = r.pure_state;
    EXPECT_EQ(uint32_t(s.regs[16]), 0xB000007Cu) << std::hex << "power-on Cause " << s.regs[16];
    EXPECT_EQ(uint32_t(s.regs[17]), 0xB000007Cu)
        << std::hex << "after the boot sequence " << s.regs[17];
    ASSERT_EQ(log_count(s), 6u);
    const struct
    {
        const char *what;
        uint32_t cause;
    } expected[] = {
        {"system call", 0x00000020},          {"trap", 0x00000034},
        {"TLB miss on a load", 0x00000008},   {"coprocessor 1 unusable", 0x1000002C},
        {"system call after it", 0x00000020}, {"timer interrupt", 0x00008000},
    };
    for (unsigned n = 0; n < 6; ++n)
    {
        EXPECT_EQ(log_entry(s, n, 0), expected[n].cause)
            << std::hex << expected[n].what << ": " << log_entry(s, n, 0);
    }
    EXPECT_EQ(uint32_t(s.regs[18]), 0u)
        << std::hex << "the handler's Compare write took IP7 down: " << s.regs[18];
}

// A halfword, word or doubleword access at an address not aligned to its size raises an address
// error (AdEL for loads, AdES for stores) before any TLB lookup: EPC is the instruction (its
// branch, with BD, in a delay slot), BadVAddr the address, and nothing is read or written. A load
// into r0 faults as well. A fetch from a misaligned address (a jump register to it) raises AdEL
// with EPC and BadVAddr both the address, outside any delay slot.
TEST_F(ProgramTest, MisalignedAccessesAndFetchesRaiseAddressErrors)
{
    const uint32_t AdEL = 0x10, AdES = 0x14, base = 0x80003000u;
    // Each access at base + offset, one after the other from the label e0.
    const struct
    {
        const char *access;
        uint32_t offset, cause;
    } accesses[] = {
        {"lh $s0", 1, AdEL}, {"lhu $s1", 3, AdEL},  {"lw $s2", 2, AdEL},   {"lwu $s3", 1, AdEL},
        {"ld $s4", 4, AdEL}, {"lw $zero", 3, AdEL}, {"sh $t1", 1, AdES},   {"sw $t1", 2, AdES},
        {"sd $t1", 4, AdES}, {"lwc1 $f2", 2, AdEL}, {"sdc1 $f2", 4, AdES}, {"ll $t2", 1, AdEL},
        {"sc $t1", 2, AdES},
    };
    std::string code = R"(
    lui $k1, 0x8000
    li $a0, 0x80003000
    li $t0, 0x55667788
    sw $t0, 0($a0)
    sw $t0, 4($a0)
    li $s0, 0x1234
    move $s1, $s0
    move $s2, $s0
    move $s3, $s0
    move $s4, $s0
    li $t1, 0x99AABBCC
e0:
)";
    for (const auto &a : accesses)
    {
        code += std::string("    ") + a.access + ", " + std::to_string(a.offset) + "($a0)\n";
    }
    // A mapped segment (an address error comes before the TLB), a delay slot, a jump register.
    code += R"(
    lui $a1, 0x0040
e13: lw $t3, 1($a1)
    la $t4, 1f
    sw $t4, 0x804($k1)
e14: beq $zero, $zero, 1f
    sw $t1, 3($a0)
1:  la $t4, 2f
    sw $t4, 0x804($k1)
    la $t5, e16
    addiu $t5, $t5, 2
    jr $t5
    nop
e16: nop
2:  sw $zero, 0x804($k1)
    lw $s5, 0($a0)
    lw $s6, 4($a0)
    la $t6, e0
    la $t7, e13
    la $t8, e14
    la $t9, e16
)";
    const Runs r = run_both(program(code));
    expect_same_state(r.pure_state, r.cached_state);
    const ArchState &s = r.pure_state;
    const unsigned n_accesses = unsigned(std::size(accesses));
    ASSERT_EQ(log_count(s), n_accesses + 3);
    const uint32_t e0 = uint32_t(s.regs[14]), e16 = uint32_t(s.regs[25]);
    for (unsigned n = 0; n < n_accesses; ++n)
    {
        SCOPED_TRACE(accesses[n].access);
        EXPECT_EQ(log_entry(s, n, 0), accesses[n].cause) << std::hex << log_entry(s, n, 0);
        EXPECT_EQ(log_entry(s, n, 1), e0 + 4 * n) << std::hex << log_entry(s, n, 1);
        EXPECT_EQ(log_entry(s, n, 2), base + accesses[n].offset) << std::hex << log_entry(s, n, 2);
    }
    const struct
    {
        const char *what;
        uint32_t cause, epc, bad;
    } others[] = {
        {"LW from a mapped segment", AdEL, uint32_t(s.regs[15]), 0x00400001},
        {"SW in a delay slot", 0x80000000u | AdES, uint32_t(s.regs[24]), base + 3},
        {"fetch after JR", AdEL, e16 + 2, e16 + 2},
    };
    for (unsigned k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(others[k].what);
        EXPECT_EQ(log_entry(s, n_accesses + k, 0), others[k].cause);
        EXPECT_EQ(log_entry(s, n_accesses + k, 1), others[k].epc);
        EXPECT_EQ(log_entry(s, n_accesses + k, 2), others[k].bad);
    }
    for (int reg = 16; reg <= 20; ++reg)
    {
        EXPECT_EQ(s.regs[reg], 0x1234) << "the faulting load wrote gpr " << reg;
    }
    EXPECT_EQ(uint32_t(s.regs[21]), 0x55667788u) << "a faulting store wrote memory";
    EXPECT_EQ(uint32_t(s.regs[22]), 0x55667788u) << "a faulting store wrote memory";
    EXPECT_EQ(s.regs[10], 0) << "LL wrote its register";
}

// The numbers without a register (7, 21-25 and 31) read the last value moved to CP0 by MTC0 or
// DMTC0, whichever register it went to.
TEST_F(ProgramTest, UnusedCp0NumbersReadTheLastValueMovedToCp0)
{
    const Runs r = run_both(program(R"(
    li $t0, 0x13579BDF
    dsll32 $t0, $t0, 0
    ori $t0, $t0, 0x2468
    dmtc0 $t0, $30
    mfc0 $s0, $31
    dmfc0 $s1, $21
    li $t1, 0x8642ACE0
    mtc0 $t1, $14
    mfc0 $s2, $7
    dmtc0 $t0, $15
    mfc0 $s3, $25
    mfc0 $s4, $15
)"));
    expect_same_state(r.pure_state, r.cached_state);
    const ArchState &s = r.pure_state;
    EXPECT_EQ(s.regs[16], 0x2468) << "MFC0 after a DMTC0";
    EXPECT_EQ(s.regs[17], 0x2468) << "DMFC0 after a DMTC0";
    EXPECT_EQ(s.regs[18], int64_t(0xFFFFFFFF8642ACE0ull)) << "MFC0 after an MTC0";
    EXPECT_EQ(s.regs[19], 0x2468) << "after a DMTC0 to the read-only PRId";
    EXPECT_EQ(s.regs[20], 0x0B22) << "PRId";
}

TEST_F(ProgramTest, TlbRefillMapsThePageAndRetriesTheLoad)
{
    const std::string refill = R"(
    lui $k1, 0x8000
    lw $k0, 0x808($k1)
    addiu $k0, $k0, 1
    sw $k0, 0x808($k1)
    mfc0 $k0, $8
    sw $k0, 0x80C($k1)
    mfc0 $k0, $4
    sw $k0, 0x8F0($k1)
    mfc0 $k0, $14
    sw $k0, 0x8F4($k1)
    li $k0, (4 << 6) | 6
    mtc0 $k0, $2
    li $k0, (5 << 6) | 6
    mtc0 $k0, $3
    mtc0 $zero, $5
    nop
    tlbwr
    nop
    eret
)";
    const Runs r = run_both(program(R"(
    lui $t0, 0x8000
    li $t1, 0xCAFE0001
    sw $t1, 0x4000($t0)
    li $t1, 0xCAFE0002
    sw $t1, 0x5010($t0)
    lui $a0, 0x1000
miss:
    lw $s0, 0($a0)
    lw $s1, 0x1010($a0)
    li $t2, 0x12345678
    sw $t2, 4($a0)
    lw $s2, 0x4004($t0)
    lui $t4, 0x1000
    mtc0 $t4, $10
    nop
    tlbp
    nop
    mfc0 $s3, $0
    lui $t4, 0x2000
    mtc0 $t4, $10
    nop
    tlbp
    nop
    mfc0 $s4, $0
    la $s5, miss
)",
                                    refill));
    expect_same_state(r.pure_state, r.cached_state);
    const ArchState &s = r.pure_state;
    EXPECT_EQ(s.ram[0x808 / 4], 1u);                   // one refill
    EXPECT_EQ(s.ram[0x80C / 4], 0x10000000u);          // BadVAddr
    EXPECT_EQ(s.ram[0x8F0 / 4], 0x00080000u);          // Context: BadVPN2 of the address
    EXPECT_EQ(s.ram[0x8F4 / 4], uint32_t(s.regs[21])); // EPC at the load itself
    EXPECT_EQ(s.regs[16], int64_t(0xFFFFFFFFCAFE0001ull));
    EXPECT_EQ(s.regs[17], int64_t(0xFFFFFFFFCAFE0002ull)); // odd page of the same entry
    EXPECT_EQ(s.regs[18], 0x12345678);                     // store went to physical 0x4004
    EXPECT_EQ(uint64_t(s.regs[19]) & 0x80000000u, 0u);     // TLBP found it
    EXPECT_LT(uint64_t(s.regs[19]), 32u);
    EXPECT_NE(uint64_t(s.regs[20]) & 0x80000000u, 0u); // no match for 0x20000000
}

// A TLB miss inside the refill handler (EXL still 1) goes to the general vector and leaves EPC and
// Cause.BD as the first miss set them, whether either miss is in a delay slot. 0x8F8 points at the
// next 16-byte record from 0x900 on: the refill stores (EPC, Cause) there, the general handler
// what it then sees, moves the pointer on and resumes at the address stored at 0x8FC.
TEST_F(ProgramTest, ATlbMissInsideTheHandlerKeepsTheFirstMissesEpcAndBd)
{
    const std::string image = R"(
    .macro note_epc_and_cause slot
    lui $k1, 0x8000
    lw $k0, 0x8F8($k1)
    mfc0 $at, $14
    sw $at, \slot($k0)
    mfc0 $at, $13
    sw $at, \slot + 4($k0)
    .endm
    .org 0x0
    note_epc_and_cause 0
    li $at, 0x80000920
    beq $k0, $at, 1f
    lui $k1, 0x2000
    lw $k0, 0($k1)
1:  beq $zero, $zero, 2f
    lw $k0, 4($k1)
2:  EXIT
    .org 0x180
    note_epc_and_cause 8
    addiu $k0, $k0, 16
    sw $k0, 0x8F8($k1)
    lw $k0, 0x8FC($k1)
    mtc0 $k0, $14
    nop
    eret
    .org 0x1000
    lui $k1, 0x8000
    li $t0, 0x80000900
    sw $t0, 0x8F8($k1)
    lui $a0, 0x1000
    la $t0, 1f
    sw $t0, 0x8FC($k1)
miss0:
    lw $t1, 0($a0)
1:  la $t0, 2f
    sw $t0, 0x8FC($k1)
branch1:
    beq $zero, $zero, 2f
    lw $t1, 8($a0)
2:  la $t0, 3f
    sw $t0, 0x8FC($k1)
miss2:
    sw $t1, 12($a0)
3:  la $s0, miss0
    la $s1, branch1
    la $s2, miss2
    EXIT
)";
    const Runs r = run_both(image);
    expect_same_state(r.pure_state, r.cached_state);
    const ArchState &s = r.pure_state;
    ASSERT_EQ(s.ram[0x8F8 / 4], 0x80000930u) << "three misses, each with one nested miss";
    const struct
    {
        const char *what;
        uint32_t epc, cause;
    } misses[] = {
        {"load, nested load", uint32_t(s.regs[16]), 0x00000008},
        {"load in a delay slot, nested load", uint32_t(s.regs[17]), 0x80000008},
        {"store, nested load in a delay slot", uint32_t(s.regs[18]), 0x0000000C},
    };
    for (unsigned n = 0; n < 3; ++n)
    {
        SCOPED_TRACE(misses[n].what);
        const uint32_t *entry = &s.ram[(0x900 + 16 * n) / 4];
        EXPECT_EQ(entry[0], misses[n].epc) << "EPC at the refill";
        EXPECT_EQ(entry[1] & 0x8000007Cu, misses[n].cause) << "Cause at the refill";
        EXPECT_EQ(entry[2], misses[n].epc) << "EPC after the nested miss";
        EXPECT_EQ(entry[3] & 0x8000007Cu, (misses[n].cause & 0x80000000u) | 0x8)
            << "Cause after the nested miss: its own code, the first miss's BD";
    }
}

TEST_F(ProgramTest, CompareInterruptArrivesAtTheProgrammedCount)
{
    const Runs r = run_both(program(R"(
    lui $k1, 0x8000
    mfc0 $t0, $9
    addiu $t0, $t0, 2000
    mtc0 $t0, $11
    sw $t0, 0x8F8($k1)
    mfc0 $t2, $12
    ori $t2, $t2, 0x8001
    mtc0 $t2, $12
    li $s0, 0
loop:
    addiu $s0, $s0, 1
    lw $t3, 0x800($k1)
    beq $t3, $zero, loop
    nop
    la $s1, loop
)"));
    expect_same_state(r.pure_state, r.cached_state);
    const ArchState &s = r.pure_state;
    ASSERT_EQ(log_count(s), 1u);
    const uint32_t cause = log_entry(s, 0, 0);
    EXPECT_NE(cause & 0x8000, 0u);                       // IP7
    EXPECT_EQ(cause & 0x7C, 0u);                         // interrupt exception code
    EXPECT_EQ(log_entry(s, 0, 1), uint32_t(s.regs[17])); // taken at the loop head
    const uint32_t compare = s.ram[0x8F8 / 4];
    const uint32_t count_in_handler = log_entry(s, 0, 3);
    EXPECT_GE(int32_t(count_in_handler - compare), 0) << "taken before Count reached Compare";
    EXPECT_LT(int32_t(count_in_handler - compare),
              32); // four instructions per loop at 2 Count each
    EXPECT_GT(s.regs[16], 200);
    EXPECT_EQ(s.cp0[CP0_CAUSE_REG] & 0x8000, 0u); // acknowledged by the Compare write
}

namespace
{

size_t count_lines(const std::vector<std::string> &lines, const std::string &text)
{
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string &l)
                                { return l.find(text) != std::string::npos; }));
}

} // namespace

TEST_F(ProgramTest, FloatingPointExceptionsAreTakenOnlyWhenEnabled)
{
    const Runs r = run_both(program(R"(
    li $t0, 0x7FC00000
    mtc1 $t0, $f0
    li $t1, 0x3F800000
    mtc1 $t1, $f1
    mtc1 $zero, $f3
    li $t2, 0x40400000
    mtc1 $t2, $f2
    mtc1 $t2, $f4
    ctc1 $zero, $31
    c.ngl.s $f0, $f1
    cfc1 $s0, $31
    c.eq.s $f1, $f1
    cfc1 $s1, $31
    div.s $f5, $f1, $f3
    cfc1 $s2, $31
    li $t3, 0x00800800
    ctc1 $t3, $31
lt:
    c.lt.s $f0, $f1
    cfc1 $s3, $31
    li $t3, 0x400
    ctc1 $t3, $31
div:
    div.s $f2, $f1, $f3
    cfc1 $s4, $31
    li $t3, 0x800
    ctc1 $t3, $31
    lui $k1, 0x8000
    la $t7, 1f
    sw $t7, 0x804($k1)
    beq $zero, $zero, 1f
slot:
    c.sf.s $f0, $f0
1:  sw $zero, 0x804($k1)
    ctc1 $zero, $31
    div.s $f4, $f3, $f3
    cfc1 $v0, $31
    la $s5, lt
    la $s6, div
    la $s7, slot
)"));
    expect_same_state(r.pure_state, r.cached_state);
    const ArchState &s = r.pure_state;
    // Disabled: the signalling compare completes (NaN: "not greater or less" is true) with the
    // invalid cause and flag; the next compare clears the cause and keeps the flag.
    EXPECT_EQ(uint32_t(s.regs[16]), 0x00810040u);
    EXPECT_EQ(uint32_t(s.regs[17]), 0x00800040u);
    // Division by zero, disabled: cause and flag Z, the result is +infinity.
    EXPECT_EQ(uint32_t(s.regs[18]) & 0x0003F07C, 0x00008060u);
    EXPECT_EQ(uint32_t(s.fpr[5]), 0x7F800000u);
    // Enabled: the exception is taken, the condition bit keeps its value and no flag is set.
    EXPECT_EQ(uint32_t(s.regs[19]), 0x00810800u);
    EXPECT_EQ(uint32_t(s.regs[20]), 0x00008400u);
    EXPECT_EQ(uint32_t(s.fpr[2]), 0x40400000u) << "an enabled division by zero writes no result";
    ASSERT_EQ(log_count(s), 3u);
    for (unsigned n = 0; n < 3; ++n)
    {
        EXPECT_EQ(log_entry(s, n, 0) & 0x7C, 0x3Cu) << "floating-point exception code, entry " << n;
    }
    EXPECT_EQ(log_entry(s, 0, 1), uint32_t(s.regs[21]));
    EXPECT_EQ(log_entry(s, 1, 1), uint32_t(s.regs[22]));
    // In a delay slot: EPC is the branch and BD is set. Then 0 / 0, an invalid operation with the
    // exception disabled, gives a NaN.
    EXPECT_EQ(log_entry(s, 2, 0) & 0x80000000u, 0x80000000u);
    EXPECT_EQ(log_entry(s, 2, 1), uint32_t(s.regs[23]) - 4);
    EXPECT_EQ(uint32_t(s.fpr[4]) & 0x7F800000u, 0x7F800000u);
    EXPECT_NE(uint32_t(s.fpr[4]) & 0x007FFFFFu, 0u);
    EXPECT_EQ(uint32_t(s.regs[2]) & 0x0003F07C, 0x00010040u) << "0 / 0: cause and flag V";
    EXPECT_EQ(count_lines(r.pure->errors, "Invalid operation exception in C opcode"), 1u)
        << "logged once";
    EXPECT_EQ(count_lines(r.pure->errors, "DIV_S by 0"), 1u);
}

TEST_F(ProgramTest, LinkAddressExtendedContextReservedRegistersAndDoublewordMoves)
{
    const std::string refill = R"(
    lui $k1, 0x8000
    lw $k0, 0x8E8($k1)
    sll $k0, $k0, 2
    addu $k0, $k0, $k1
    mfc0 $at, $20
    sw $at, 0x8E0($k0)
    lw $k0, 0x8E8($k1)
    addiu $k0, $k0, 1
    sw $k0, 0x8E8($k1)
    mfc0 $k0, $14
    addiu $k0, $k0, 4
    mtc0 $k0, $14
    nop
    eret
)";
    const Runs r = run_both(program(R"(
    li $t0, 0x12345678
    mtc0 $t0, $17
    mfc0 $s0, $17
    lui $a0, 0x8000
    ll $t1, 0x9A0($a0)
    mfc0 $s1, $17
    li $t2, -1
    mtc0 $t2, $20
    mfc0 $s2, $20
    lui $a1, 0x1000
    lw $t3, 0x2000($a1)
    lui $a1, 0xC000
    lw $t3, 0x2000($a1)
    mfc0 $s3, $20
    li $t4, 0x55AA
    mtc0 $t4, $7
    mtc0 $t4, $7
    mfc0 $s4, $7
    li $t5, 0x1234
    mtc0 $t5, $21
    mfc0 $s5, $21
    mtc0 $t5, $31
    mfc0 $s6, $31
    li $t6, 0x80001234
    dmtc0 $t6, $14
    dmfc0 $s7, $14
)",
                                    refill));
    expect_same_state(r.pure_state, r.cached_state);
    const ArchState &s = r.pure_state;
    EXPECT_EQ(s.regs[16], 0x12345678);
    EXPECT_EQ(s.regs[17], 0x9A) << "LL leaves bits 35-4 of the physical address";
    EXPECT_EQ(s.regs[18], 0) << "XContext's low word is not writable";
    ASSERT_EQ(s.ram[0x8E8 / 4], 2u) << "two TLB refills";
    EXPECT_EQ(s.ram[0x8E0 / 4], 0x00080010u);
    EXPECT_EQ(s.ram[0x8E4 / 4], 0xFFE00010u) << "R and BadVPN2 of a sign-extended address";
    EXPECT_EQ(uint32_t(s.regs[19]), 0xFFE00010u);
    EXPECT_EQ(s.regs[20], 0x55AA);
    EXPECT_EQ(s.regs[21], 0x1234);
    EXPECT_EQ(s.regs[22], 0x1234);
    EXPECT_EQ(uint64_t(s.regs[23]), 0xFFFFFFFF80001234ull)
        << "the doubleword moves of a 32-bit address";
    EXPECT_EQ(count_lines(r.pure->errors, "Unknown MTC0 write: 7"), 1u) << "logged once";
    EXPECT_EQ(count_lines(r.pure->errors, "Unknown MTC0 write: 21"), 1u);
    EXPECT_EQ(count_lines(r.cached->errors, "Unknown MTC0 write: 31"), 1u);
}

// Code without a branch still sees its due events: where it runs on out of what the engine
// fetched or decoded in one go (the pure interpreter's page, the cached interpreter's run).
TEST_F(ProgramTest, StraightLineCodeTakesADueInterruptBeforeItsEnd)
{
    const Runs r = run_both(program(R"(
    lui $k1, 0x8000
    la $t3, 1f
    sw $t3, 0x804($k1)
    mfc0 $t0, $9
    addiu $t0, $t0, 200
    mtc0 $t0, $11
    mfc0 $t2, $12
    ori $t2, $t2, 0x8001
    mtc0 $t2, $12
    .fill 3000, 4, 0
1:  sw $zero, 0x804($k1)
    mfc0 $t2, $12
    li $t4, 0xFFFFFFFE
    and $t2, $t2, $t4
    mtc0 $t2, $12
)"),
                            // The recompiler checks for events at branches: this interrupt, due
                            // inside the straight-line code, is masked again before it is seen.
                            RECOMPILER_UNCOMPARED);
    for (const ArchState *s : {&r.pure_state, &r.cached_state})
    {
        ASSERT_EQ(log_count(*s), 1u);
        EXPECT_NE(log_entry(*s, 0, 0) & 0x8000, 0u) << "timer interrupt";
        EXPECT_GE(log_entry(*s, 0, 1), 0x80002000u) << "taken before it came due";
        EXPECT_LT(log_entry(*s, 0, 1), uint32_t(s->regs[11])) << "held off to the end of the run";
    }
    EXPECT_EQ(log_entry(r.pure_state, 0, 1), 0x80002000u)
        << "the pure interpreter checks at the page";
}

// A fetch that faults into a vector holding a lone ERET back to the same address turns for ever
// with nothing but Count moving (the ERET's own time each turn). Every engine counts the turns
// before the next event in one step: a guard event some 800 million turns away still ends the
// run at once, where the interpreters used to take the turns one by one. Each engine reaches the
// guard with the same Count and exception state.
TEST_F(ProgramTest, AFetchFaultThatReturnsIntoItselfIsCountedInOneStep)
{
    constexpr uint32_t kGuard = 0x60000000;
    const struct
    {
        const char *name;
        uint32_t target, exccode;
    } cases[] = {
        {"misaligned fetch", 0x80002002, 4},
        {"fetch without a TLB mapping", 0x00400000, 2},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        char main_code[128];
        std::snprintf(main_code, sizeof(main_code), "    li $t0, 0x%08X\n    jr $t0\n    nop\n",
                      c.target);
        std::string log;
        const std::vector<uint32_t> words =
            assemble("    .org 0x0\n    eret\n    nop\n    .org 0x180\n    eret\n    nop\n"
                     "    .org 0x1000\n" +
                         std::string(main_code),
                     0x80000000, &log);
        ASSERT_FALSE(words.empty()) << log;
        uint32_t reference[4] = {};
        for (unsigned mode : {EMUMODE_PURE_INTERPRETER, EMUMODE_INTERPRETER, EMUMODE_DYNAREC})
        {
            SCOPED_TRACE(mode);
            TestMachine m(mode == EMUMODE_DYNAREC);
            m.load(0, words);
            m.run(mode, 2, kGuard);
            EXPECT_TRUE(m.guard_hit);
            EXPECT_TRUE(m.errors.empty()) << m.errors.front();
            const uint32_t *cp0 = r4300_cp0_regs(&m.r4300->cp0);
            const uint32_t ran = cp0[CP0_COUNT_REG] - 0x5000;
            EXPECT_GE(ran, kGuard);
            EXPECT_LT(ran, kGuard + 64);
            EXPECT_EQ(cp0[CP0_EPC_REG], c.target);
            EXPECT_EQ(cp0[CP0_BADVADDR_REG], c.target);
            EXPECT_EQ((cp0[CP0_CAUSE_REG] >> 2) & 0x1F, c.exccode);
            const uint32_t state[4] = {cp0[CP0_COUNT_REG], cp0[CP0_EPC_REG], cp0[CP0_CAUSE_REG],
                                       cp0[CP0_BADVADDR_REG]};
            if (mode == EMUMODE_PURE_INTERPRETER)
            {
                std::copy(std::begin(state), std::end(state), reference);
            }
            else
            {
                EXPECT_TRUE(std::equal(std::begin(state), std::end(state), reference))
                    << std::hex << "Count " << state[0] << ", the pure interpreter's "
                    << reference[0];
            }
        }
    }
}

// A refill handler that faults again with EXL set lands at the general vector, which faults
// again: a loop of exception entries without a branch. Each engine still serves its events there,
// and a guard event far away ends the run.
TEST_F(ProgramTest, ALoopOfFaultsWithoutABranchStillReachesTheNextEvent)
{
    std::string log;
    const std::vector<uint32_t> words = assemble("    .org 0x0\n    lw $k0, 0($zero)\n"
                                                 "    .org 0x180\n    lw $k0, 4($zero)\n"
                                                 "    .org 0x1000\n    lw $t0, 8($zero)\n",
                                                 0x80000000, &log);
    ASSERT_FALSE(words.empty()) << log;
    for (unsigned mode : {EMUMODE_PURE_INTERPRETER, EMUMODE_INTERPRETER, EMUMODE_DYNAREC})
    {
        SCOPED_TRACE(mode);
        TestMachine m(mode == EMUMODE_DYNAREC);
        m.load(0, words);
        m.run(mode, 2, 2000000);
        EXPECT_TRUE(m.guard_hit);
        const uint32_t *cp0 = r4300_cp0_regs(&m.r4300->cp0);
        EXPECT_EQ(cp0[CP0_EPC_REG], 0x80001000u) << "the first miss's EPC stays";
        EXPECT_EQ(cp0[CP0_BADVADDR_REG], 4u);
    }
}
