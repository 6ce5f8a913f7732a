// Exceptions, the TLB refill path and the timer interrupt, run as programs on both interpreters.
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
    const ArchState& s = r.pure_state;
    ASSERT_EQ(log_count(s), 3u);
    EXPECT_EQ(s.regs[16], 0); // neither the instruction after the slot nor the branch target ran
    EXPECT_EQ(log_entry(s, 0, 0), 0x80000020u); // SYSCALL with BD set
    EXPECT_EQ(log_entry(s, 0, 1), uint32_t(s.regs[17])); // EPC is the branch
    EXPECT_EQ(log_entry(s, 1, 0), 0x34u);       // trap
    EXPECT_EQ(log_entry(s, 1, 1), uint32_t(s.regs[18]));
    EXPECT_EQ(log_entry(s, 2, 0), 0x1000002Cu); // coprocessor 1 unusable
    EXPECT_EQ(log_entry(s, 2, 1), uint32_t(s.regs[19]));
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
)", refill));
    expect_same_state(r.pure_state, r.cached_state);
    const ArchState& s = r.pure_state;
    EXPECT_EQ(s.ram[0x808 / 4], 1u);                // one refill
    EXPECT_EQ(s.ram[0x80C / 4], 0x10000000u);       // BadVAddr
    EXPECT_EQ(s.ram[0x8F0 / 4], 0x00080000u);       // Context: BadVPN2 of the address
    EXPECT_EQ(s.ram[0x8F4 / 4], uint32_t(s.regs[21])); // EPC at the load itself
    EXPECT_EQ(s.regs[16], int64_t(0xFFFFFFFFCAFE0001ull));
    EXPECT_EQ(s.regs[17], int64_t(0xFFFFFFFFCAFE0002ull)); // odd page of the same entry
    EXPECT_EQ(s.regs[18], 0x12345678);                     // store went to physical 0x4004
    EXPECT_EQ(uint64_t(s.regs[19]) & 0x80000000u, 0u);     // TLBP found it
    EXPECT_LT(uint64_t(s.regs[19]), 32u);
    EXPECT_NE(uint64_t(s.regs[20]) & 0x80000000u, 0u);     // no match for 0x20000000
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
    const ArchState& s = r.pure_state;
    ASSERT_EQ(log_count(s), 1u);
    const uint32_t cause = log_entry(s, 0, 0);
    EXPECT_NE(cause & 0x8000, 0u);          // IP7
    EXPECT_EQ(cause & 0x7C, 0u);            // interrupt exception code
    EXPECT_EQ(log_entry(s, 0, 1), uint32_t(s.regs[17])); // taken at the loop head
    const uint32_t compare = s.ram[0x8F8 / 4];
    const uint32_t count_in_handler = log_entry(s, 0, 3);
    EXPECT_GE(count_in_handler - compare, 0u);
    EXPECT_LT(count_in_handler - compare, 32u); // four instructions per loop at 2 Count each
    EXPECT_GT(s.regs[16], 200);
    EXPECT_EQ(s.cp0[CP0_CAUSE_REG] & 0x8000, 0u); // acknowledged by the Compare write
}
