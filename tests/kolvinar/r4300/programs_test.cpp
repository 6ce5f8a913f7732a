// Instruction semantics, run as small programs on both interpreters.
#include <cfenv>

#include "programs.h"

using namespace r4300test;

namespace
{

uint32_t s32(int64_t v)
{
    return static_cast<uint32_t>(v);
}

} // namespace

TEST_F(ProgramTest, ArithmeticDelaySlotsAndLikelyBranches)
{
    const Runs r = run_both(program(R"(
    li $t0, 0x7FFFFFFF
    addiu $t1, $t0, 1
    li $t2, -1
    multu $t2, $t2
    mflo $s0
    mfhi $s1
    dsll32 $t3, $t0, 0
    dsra $t4, $t3, 8
    li $s2, 0
    beq $zero, $zero, 1f
    addiu $s2, $s2, 1
    addiu $s2, $s2, 100
1:  li $s3, 0
    bnel $zero, $zero, 2f
    addiu $s3, $s3, 1
2:  beql $zero, $zero, 3f
    addiu $s3, $s3, 10
    addiu $s3, $s3, 100
3:  li $t5, -5
    bltzal $t5, 4f
    nop
ret1:
    li $s4, 0x55
4:  move $s4, $ra
    la $gp, ret1
    la $t6, 5f
    jalr $s5, $t6
    nop
ret2:
5:  la $fp, ret2
    li $t7, 7
    li $t8, -2
    div $zero, $t7, $t8
    mflo $s6
    mfhi $s7
    li $a0, 0x80000000
    li $a1, -1
    div $zero, $a0, $a1
    mflo $a2
    mfhi $a3
    li $v0, 0
    sltiu $v0, $t2, 5
    sra $v1, $t3, 4
)"));
    expect_same_state(r.pure_state, r.cached_state);
    const ArchState &s = r.pure_state;
    EXPECT_EQ(s.regs[9],
              int64_t(0xFFFFFFFF80000000ull)); // ADDIU wraps in 32 bits, no overflow trap
    EXPECT_EQ(s.regs[16], 1);                  // MULTU 0xFFFFFFFF^2: LO
    EXPECT_EQ(s.regs[17], int64_t(0xFFFFFFFFFFFFFFFEull)); // HI
    EXPECT_EQ(s.regs[11], int64_t(0x7FFFFFFF00000000ull));
    EXPECT_EQ(s.regs[12], int64_t(0x007FFFFFFF000000ull));
    EXPECT_EQ(s.regs[18], 1);  // delay slot of a taken branch runs, the next instruction does not
    EXPECT_EQ(s.regs[19], 10); // not-taken likely branch nullifies its slot, taken one runs it
    EXPECT_EQ(s.regs[20], s.regs[28]); // BLTZAL links to branch + 8
    EXPECT_EQ(s.regs[21], s.regs[30]); // JALR links into rd
    EXPECT_EQ(s.regs[22], -3);
    EXPECT_EQ(s.regs[23], 1);
    EXPECT_EQ(s.regs[6], int64_t(0xFFFFFFFF80000000ull)); // 0x80000000 / -1
    EXPECT_EQ(s.regs[7], 0);
    EXPECT_EQ(s.regs[2], 0); // SLTIU: all ones is not below 5
    EXPECT_EQ(s.regs[3], 0); // SRA uses only the low word (0)
}

TEST_F(ProgramTest, UnalignedLoadsAndStores)
{
    const Runs r = run_both(program(R"(
    la $a0, data
    li $t0, -1
    lwl $t0, 1($a0)
    li $t1, 0
    lwr $t1, 4($a0)
    lwl $t2, 1($a0)
    lwr $t2, 4($a0)
    ldl $t3, 3($a0)
    ldr $t3, 10($a0)
    li $t9, -1
    lwr $t9, 1($a0)
    la $a1, buf
    li $t4, 0x01020304
    swl $t4, 2($a1)
    swr $t4, 5($a1)
    lui $t5, 0x1122
    ori $t5, $t5, 0x3344
    dsll32 $t5, $t5, 0
    lui $t6, 0x5566
    ori $t6, $t6, 0x7788
    dsll32 $t6, $t6, 0
    dsrl32 $t6, $t6, 0
    or $t5, $t5, $t6
    sdl $t5, 11($a1)
    sdr $t5, 20($a1)
    lb $s0, 3($a0)
    lbu $s1, 8($a0)
    lh $s2, 10($a0)
    lhu $s3, 8($a0)
    lwu $s4, 8($a0)
    ld $s5, 8($a0)
    sb $t4, 25($a1)
    sh $t4, 30($a1)
    b 9f
    nop
    .align 3
data:
    .word 0x00112233, 0x44556677, 0x8899AABB, 0xCCDDEEFF
buf:
    .word 0, 0, 0, 0, 0, 0, 0, 0
9:
)"));
    expect_same_state(r.pure_state, r.cached_state);
    const ArchState &s = r.pure_state;
    EXPECT_EQ(s.regs[8], 0x112233FF);
    EXPECT_EQ(s.regs[9], 0x44);
    EXPECT_EQ(s.regs[10], 0x11223344);
    EXPECT_EQ(s.regs[11], int64_t(0x33445566778899AAull));
    EXPECT_EQ(s.regs[25],
              int64_t(0xFFFFFFFFFFFF0011ull)); // LWR k=1 keeps bits 31-16 and sign-extends
    EXPECT_EQ(s.regs[16], 0x33);
    EXPECT_EQ(s.regs[17], 0x88);
    EXPECT_EQ(s.regs[18], int64_t(0xFFFFFFFFFFFFAABBull));
    EXPECT_EQ(s.regs[19], 0x8899);
    EXPECT_EQ(s.regs[20], 0x8899AABB);
    EXPECT_EQ(s.regs[21], int64_t(0x8899AABBCCDDEEFFull));

    // buf is 16 words after data; find it from the la result
    const uint32_t buf = (s32(s.regs[5]) & 0x1FFFFFFF) / 4;
    EXPECT_EQ(s.ram[buf + 0], 0x00000102u); // SWL at offset 2 writes the two high bytes low
    EXPECT_EQ(s.ram[buf + 1], 0x03040000u); // SWR at offset 1 writes the two low bytes high
    EXPECT_EQ(s.ram[buf + 2], 0x00000011u); // SDL at offset 3
    EXPECT_EQ(s.ram[buf + 3], 0x22334455u);
    EXPECT_EQ(s.ram[buf + 4], 0x44556677u); // SDR at offset 4
    EXPECT_EQ(s.ram[buf + 5], 0x88000000u);
    EXPECT_EQ(s.ram[buf + 6], 0x00040000u); // SB at lane 1
    EXPECT_EQ(s.ram[buf + 7], 0x00000304u); // SH at offset 2
}

// LL and LLD link (the LL bit, LLAddr with bits 35-4 of the physical address), SC and SCD store
// only while linked and write 1 or 0 into rt, a store conditional leaves the link alone, and an
// exception return (after a real exception or on its own) breaks it. r0 forms link and store.
TEST_F(ProgramTest, LoadLinkedStoreConditionalAndTheLinkAcrossExceptionReturns)
{
    const Runs r = run_both(program(R"(
    la $a0, word
    la $a1, dword
    li $t0, 0x00600000
    mtc0 $t0, $10
    li $t1, (0x18 << 6) | 6
    mtc0 $t1, $2
    mtc0 $zero, $3
    mtc0 $zero, $5
    mtc0 $zero, $0
    nop
    tlbwi
    lui $t9, 0x8001
    ori $t9, $t9, 0x8000
    li $t8, 0x44556677
    sw $t8, 0x48($t9)
    li $t0, 5
    sc $t0, 0($a0)
    move $s0, $t0
    ll $t1, 0($a0)
    mfc0 $s1, $17
    addiu $t1, $t1, 1
    sc $t1, 0($a0)
    move $s2, $t1
    li $t2, 7
    sc $t2, 4($a0)
    move $s3, $t2
    syscall
    mfc0 $t7, $17
    lui $t9, 0x8000
    sw $t7, 0x900($t9)
    li $t3, 9
    sc $t3, 0($a0)
    move $s4, $t3
    lld $t4, 0($a1)
    daddiu $t4, $t4, 1
    scd $t4, 0($a1)
    move $s5, $t4
    mfc0 $s6, $17
    la $t5, 1f
    mtc0 $t5, $14
    mfc0 $t6, $12
    ori $t6, $t6, 2
    mtc0 $t6, $12
    nop
    eret
1:  li $t6, 3
    scd $t6, 0($a1)
    move $s7, $t6
    ll $zero, 8($a0)
    sc $zero, 8($a0)
    li $t0, 0x00600048
    ll $v0, 0($t0)
    mfc0 $v1, $17
    li $t8, 11
    sc $t8, 4($t0)
    b 9f
    nop
    .align 3
dword:
    .dword 0x1122334455667788
word:
    .word 41, 0, 0x1234
9:
)"));
    expect_same_state(r.pure_state, r.cached_state);
    const ArchState &s = r.pure_state;
    const uint32_t word = (s32(s.regs[4]) & 0x1FFFFFFF) / 4;
    const uint32_t dword = (s32(s.regs[5]) & 0x1FFFFFFF) / 4;
    EXPECT_EQ(s.regs[16], 0) << "SC without a link";
    EXPECT_EQ(uint32_t(s.regs[17]), (word * 4) >> 4) << "LLAddr after LL";
    EXPECT_EQ(s.regs[18], 1) << "SC after LL";
    EXPECT_EQ(s.regs[19], 1) << "the link outlives a store conditional";
    EXPECT_EQ(s.ram[0x900 / 4], uint32_t(s.regs[17])) << "an exception return keeps LLAddr";
    EXPECT_EQ(s.regs[20], 0) << "SC after an exception and its ERET";
    EXPECT_EQ(s.ram[word], 42u);
    EXPECT_EQ(s.ram[word + 1], 7u);
    EXPECT_EQ(s.regs[21], 1) << "SCD after LLD";
    EXPECT_EQ(s.ram[dword], 0x11223344u);
    EXPECT_EQ(s.ram[dword + 1], 0x55667789u);
    EXPECT_EQ(uint32_t(s.regs[22]), (dword * 4) >> 4) << "LLAddr after LLD";
    EXPECT_EQ(s.regs[23], 0) << "SCD after an ERET of its own";
    EXPECT_EQ(s.ram[word + 2], 0u) << "LL and SC with r0 link and store";
    EXPECT_EQ(s.regs[2], 0x44556677) << "LL through the TLB";
    EXPECT_EQ(uint32_t(s.regs[3]), (0x18000u + 0x48u) >> 4) << "LLAddr holds the physical address";
    EXPECT_EQ(s.regs[24], 1);
    EXPECT_EQ(s.ram[(0x18000 + 0x4C) / 4], 11u);
    EXPECT_EQ(s.llbit, 1u);
    EXPECT_EQ(log_count(s), 1u) << "one system call, no other exception";
}

TEST_F(ProgramTest, FloatingPointComparesRoundingAndConversions)
{
    const int host_mode = std::fegetround();
    const Runs r = run_both(program(R"(
    li $t0, 0x7FC00000
    mtc1 $t0, $f0
    li $t1, 0x3F800000
    mtc1 $t1, $f1
    c.ueq.s $f0, $f1
    cfc1 $s0, $31
    c.eq.s $f0, $f1
    cfc1 $s1, $31
    c.ult.s $f0, $f1
    cfc1 $s2, $31
    c.ole.s $f1, $f0
    cfc1 $s3, $31
    li $t5, 0x40200000
    mtc1 $t5, $f6
    round.w.s $f7, $f6
    cvt.w.s $f8, $f6
    li $t6, 2
    ctc1 $t6, $31
    cvt.w.s $f9, $f6
    ctc1 $zero, $31
    li $t7, 0x4F32D05E
    mtc1 $t7, $f11
    cvt.d.s $f10, $f11
    trunc.w.d $f12, $f10
    li $t8, 0xC0200000
    mtc1 $t8, $f13
    round.w.s $f14, $f13
    li $t2, 3
    ctc1 $t2, $31
    li $t3, 0xBF800000
    mtc1 $t3, $f2
    li $t4, 0x30800000
    mtc1 $t4, $f3
    sub.s $f4, $f2, $f3
    add.s $f5, $f1, $f3
)"));
    expect_same_state(r.pure_state, r.cached_state);
    const ArchState &s = r.pure_state;
    EXPECT_NE(s.regs[16] & 0x00800000, 0);        // C.UEQ with a NaN is true
    EXPECT_EQ(s.regs[17] & 0x00800000, 0);        // C.EQ with a NaN is false
    EXPECT_NE(s.regs[18] & 0x00800000, 0);        // C.ULT with a NaN is true
    EXPECT_EQ(s.regs[19] & 0x00800000, 0);        // C.OLE with a NaN is false
    EXPECT_EQ(uint32_t(s.fpr[7]), 2u);            // ROUND.W.S 2.5 -> 2 (ties to even)
    EXPECT_EQ(uint32_t(s.fpr[8]), 2u);            // CVT.W.S with RM 0
    EXPECT_EQ(uint32_t(s.fpr[9]), 3u);            // CVT.W.S with RM 2 (toward +inf)
    EXPECT_EQ(uint32_t(s.fpr[12]), 0x80000000u);  // TRUNC.W.D of 3e9 is out of range
    EXPECT_EQ(uint32_t(s.fpr[14]), uint32_t(-2)); // ROUND.W.S -2.5 -> -2
    EXPECT_EQ(uint32_t(s.fpr[4]), 0xBF800001u);   // RM 3: -1 - 2^-30 rounds down
    EXPECT_EQ(uint32_t(s.fpr[5]), 0x3F800000u);   // RM 3: 1 + 2^-30 rounds down to 1
    // The game's rounding direction does not leak out of the run.
    EXPECT_EQ(std::fegetround(), host_mode);
}

// A load of a byte or a halfword from the cartridge bus gets the high half of the bus word at
// the address rounded to the nearer word (up from a halfword offset of 2), in both halves of the
// word it picks its lanes from; word loads read the word. On every engine, through both unmapped
// segments.
TEST_F(ProgramTest, NarrowLoadsFromTheCartridgeBusReadTheHighHalfOfTheNearerWord)
{
    std::string log;
    const std::vector<uint32_t> words = assemble(program(R"(
    lui $a0, 0xB000
    lui $a1, 0x9000
    lh $s0, 0($a0)
    lhu $s1, 2($a0)
    lh $s2, 4($a0)
    lhu $s3, 6($a0)
    lh $s4, 8($a1)
    lhu $s5, 10($a0)
    lbu $t0, 0($a0)
    lb $t1, 1($a1)
    lbu $t2, 2($a0)
    lb $t3, 3($a0)
    lbu $t4, 4($a0)
    lbu $t5, 5($a0)
    lw $t6, 0($a0)
    lw $t7, 12($a1)
    lb $t8, 14($a0)
    lbu $t9, 11($a0)
)"),
                                                 0x80000000, &log);
    ASSERT_FALSE(words.empty()) << log;
    const uint32_t header[5] = {0x80371240, 0x0000000F, 0x80001000, 0x5566144C, 0xA1B2C3D4};
    const int64_t want[] = {
        int16_t(0x8037),
        0,
        0,
        0x8000,
        int16_t(0x8000),
        0x5566, // halfwords at 0, 2, 4, 6, 8, 10
        0x80,
        0x37,
        0,
        0,
        0,
        0, // bytes at 0 to 5
        int32_t(0x80371240),
        0x5566144C,
        int8_t(0xA1),
        0x66, // words at 0 and 12, bytes at 14 and 11
    };
    const unsigned regs[] = {16, 17, 18, 19, 20, 21, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25};
    for (unsigned mode : {EMUMODE_PURE_INTERPRETER, EMUMODE_INTERPRETER, EMUMODE_DYNAREC})
    {
        SCOPED_TRACE("engine " + std::to_string(mode));
        TestMachine m(mode == EMUMODE_DYNAREC);
        m.load(0, words);
        m.power_on(mode);
        for (uint32_t i = 0; i < std::size(header); ++i)
        {
            m.write_word(ROM_PHYS + 4 * i, header[i]);
        }
        m.run_prepared(mode);
        ASSERT_FALSE(m.guard_hit);
        for (size_t k = 0; k < std::size(regs); ++k)
        {
            EXPECT_EQ(r4300_regs(m.r4300)[regs[k]], want[k])
                << "load " << k << " into register " << regs[k];
        }
    }
}
