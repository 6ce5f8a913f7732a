// Pre-decoded code: self-modifying code through the KSEG0/KSEG1 aliases, decoding runs that end at
// their limit, and fetches that can never succeed.
#include "programs.h"

#include "device/r4300/tlb.h"

using namespace r4300test;

TEST_F(ProgramTest, SelfModifyingCodeThroughBothAliases)
{
    const Runs r = run_both(program(R"(
    lui $t1, 0x2000
    jal func
    nop
    move $s0, $v0
    la $t0, func
    or $t0, $t0, $t1
    li $t2, 0x24020002
    sw $t2, 0($t0)
    jal func
    nop
    move $s1, $v0
    la $t0, func
    li $t2, 0x24020003
    sw $t2, 0($t0)
    la $t3, func
    or $t3, $t3, $t1
    jalr $t3
    nop
    move $s2, $v0
    or $t0, $t0, $t1
    li $t2, 0x24020004
    sw $t2, 0($t0)
    jal func
    nop
    move $s3, $v0
    b 9f
    nop
    .org 0x2000
func:
    addiu $v0, $zero, 1
    jr $ra
    nop
9:
)"));
    expect_same_state(r.pure_state, r.cached_state);
    const ArchState &s = r.pure_state;
    EXPECT_EQ(s.regs[16], 1);
    EXPECT_EQ(s.regs[17], 2); // written through KSEG1, run through KSEG0
    EXPECT_EQ(s.regs[18], 3); // written through KSEG0, run through KSEG1
    EXPECT_EQ(s.regs[19], 4); // and back
}

namespace
{

// A straight run of NOPs from 0x80001000 that the decoder stops at its limit on a branch that is
// not taken; execution must continue after the branch's delay slot.
void load_run_to_limit(TestMachine &m)
{
    const uint32_t start = 0x1000;
    for (uint32_t k = 0; k < 1278; ++k)
    {
        m.write_word(start + 4 * k, 0);
    }
    m.write_word(start + 4 * 1278, 0x14000005); // bne $zero, $zero, +5 (never taken)
    m.write_word(start + 4 * 1279, 0);          // delay slot
    m.write_word(start + 4 * 1280, 0x34100077); // ori $s0, $zero, 0x77
    m.write_word(start + 4 * 1281, 0x3C1BBFF0); // lui $k1, 0xBFF0
    m.write_word(start + 4 * 1282, 0xAF600000); // sw $zero, 0($k1)
}

} // namespace

TEST(CachedInterpreter, RunEndingAtItsLimitContinuesAfterTheDelaySlot)
{
    for (unsigned mode : {EMUMODE_PURE_INTERPRETER, EMUMODE_INTERPRETER})
    {
        TestMachine m;
        m.power_on(mode);
        load_run_to_limit(m);
        m.run_prepared(mode);
        EXPECT_FALSE(m.guard_hit) << "mode " << mode;
        EXPECT_EQ(r4300_regs(m.r4300)[16], 0x77) << "mode " << mode;
        EXPECT_TRUE(m.errors.empty()) << "mode " << mode;
    }
}

TEST(CachedInterpreter, FetchesThatCanNeverSucceedStopTheRunOnce)
{
    struct Case
    {
        const char *name;
        uint32_t target_hi; // lui value of the jump target
        int ignore_tlb;
    };
    const Case cases[] = {
        {"no storage behind the address", 0x8500, 0},
        {"TLB miss with exceptions suppressed", 0x0040, 2},
    };
    for (const Case &c : cases)
    {
        for (unsigned mode : {EMUMODE_PURE_INTERPRETER, EMUMODE_INTERPRETER})
        {
            TestMachine m;
            m.power_on(mode);
            m.write_word(0x1000, 0x3C080000 | c.target_hi); // lui $t0, target
            m.write_word(0x1004, 0x01000008);               // jr $t0
            m.write_word(0x1008, 0x00000000);
            m.write_word(0x100C, 0x34100001); // ori $s0, $zero, 1 (must not run)
            IgnoreTLBExceptions = c.ignore_tlb;
            m.run_prepared(mode);
            IgnoreTLBExceptions = 0;
            EXPECT_FALSE(m.guard_hit) << c.name << ", mode " << mode;
            EXPECT_EQ(*r4300_stop(m.r4300), 1) << c.name << ", mode " << mode;
            EXPECT_EQ(m.errors.size(), 1u) << c.name << ", mode " << mode;
            EXPECT_EQ(r4300_regs(m.r4300)[16], 0) << c.name << ", mode " << mode;
            EXPECT_EQ(m.r4300->new_dynarec_hot_state.cp0_regs[CP0_CAUSE_REG] & 0x7C, 0x7Cu)
                << c.name << ", mode " << mode; // no exception was taken: the code of power-on
        }
    }
}

namespace
{

// Maps virtual 0x00400000 to physical 0x10000, runs the code there, then rewrites the entry to
// point at physical `second_pfn`.
std::string tlb_rewrite_program(unsigned second_pfn)
{
    return program(R"(
    lui $t0, 0x0040
    mtc0 $t0, $10
    li $t1, (0x10 << 6) | 6
    mtc0 $t1, $2
    mtc0 $zero, $3
    mtc0 $zero, $5
    li $t2, 1
    mtc0 $t2, $0
    nop
    tlbwi
    nop
    jalr $t0
    nop
    move $s0, $v0
    li $t1, ()" + std::to_string(second_pfn) +
                   R"( << 6) | 6
    mtc0 $t1, $2
    nop
    tlbwi
    nop
    b 9f
    nop
    .org 0x10000
    addiu $v0, $zero, 7
    jr $ra
    nop
9:
)");
}

} // namespace

TEST_F(ProgramTest, TlbRewriteKeepsDecodedCodeOnlyForIdenticalContents)
{
    const Runs same = run_both(tlb_rewrite_program(0x10));
    expect_same_state(same.pure_state, same.cached_state);
    EXPECT_EQ(same.pure_state.regs[16], 7);
    EXPECT_EQ(same.cached->r4300->cached_interp.invalid_code[0x00400], 0);

    const Runs other = run_both(tlb_rewrite_program(0x12));
    expect_same_state(other.pure_state, other.cached_state);
    EXPECT_NE(other.cached->r4300->cached_interp.invalid_code[0x00400], 0);
}

TEST_F(ProgramTest, JumpInTheDelaySlotOfAnInBlockBranch)
{
    // The delay slot's jump leaves the block; the branch's own target (back in the first block)
    // must still be reached through the jump operation, as the pure interpreter does.
    const Runs r = run_both(program(R"(
    la $t0, far
    li $s0, 0
    beq $zero, $zero, near
    jr $t0
    nop
near:
    addiu $s0, $s0, 1
    b 9f
    nop
    .org 0x3000
far:
    addiu $s0, $s0, 100
    b 9f
    nop
9:
)"),
                            // A jump in a delay slot is undefined: the recompiler takes the branch
                            // and counts no cycle for the jump.
                            RECOMPILER_UNCOMPARED);
    expect_same_state(r.pure_state, r.cached_state);
    EXPECT_EQ(r.pure_state.regs[16], 1);
    EXPECT_EQ(r.dynarec_state.regs[16], 1);
}
