// Programs run on the recompiler must leave exactly the state the pure interpreter leaves.
#include <cstdio>

#include "programs.h"

#include "device/r4300/new_dynarec/dynarec_internal.h"

namespace r4300test
{
namespace
{

struct Program
{
    const char *name;
    const char *code;
};

const Program straight_line[] = {
    {"alu_and_stores", R"(
    lui $s0, 0x8000
    lui $t0, 0x1234
    ori $t0, $t0, 0x5678
    addu $t1, $t0, $t0
    subu $t2, $zero, $t0
    sll $t3, $t0, 3
    sra $t4, $t2, 5
    sw $t1, 0x2000($s0)
    sw $t2, 0x2004($s0)
    lw $t5, 0x2000($s0)
    sh $t3, 0x2008($s0)
    sb $t4, 0x200B($s0)
    lbu $t6, 0x2008($s0)
    lh $t7, 0x200A($s0)
)"},
};

// Each conditional branch form taken and not taken, with a delay slot that writes the operand.
const Program branches[] = {
    {"beq_bne", R"(
    li $t0, 5
    li $t1, 5
    li $v0, 0
    beq $t0, $t1, 1f
    addiu $v0, $v0, 1
    addiu $v0, $v0, 100
1:  bne $t0, $t1, 2f
    addiu $v0, $v0, 2
    addiu $v0, $v0, 200
2:  beq $t0, $zero, 3f
    addiu $t0, $t0, 1
    bne $t0, $zero, 3f
    move $t0, $zero
    addiu $v0, $v0, 300
3:  addiu $v1, $t0, 7
)"},
    {"sign_tests", R"(
    li $t0, -3
    li $v0, 0
    blez $t0, 1f
    addiu $v0, $v0, 1
    addiu $v0, $v0, 100
1:  bgtz $t0, 2f
    addiu $v0, $v0, 2
    bltz $t0, 2f
    addiu $v0, $v0, 4
    addiu $v0, $v0, 400
2:  bgez $t0, 3f
    nop
    bltzal $t0, 3f
    addiu $v0, $v0, 8
3:  bgezal $zero, 4f
    addiu $v0, $v0, 16
    addiu $v0, $v0, 1600
4:  blez $zero, 5f
    nop
    addiu $v0, $v0, 3200
5:  bgtz $zero, 6f
    nop
    addiu $v0, $v0, 32
6:  move $s0, $ra
)"},
    {"likely_forms", R"(
    li $t0, 1
    li $v0, 0
    beql $t0, $zero, 1f
    addiu $v0, $v0, 1
    bnel $t0, $zero, 1f
    addiu $v0, $v0, 2
    addiu $v0, $v0, 200
1:  blezl $t0, 2f
    addiu $v0, $v0, 4
    bgtzl $t0, 2f
    addiu $v0, $v0, 8
    addiu $v0, $v0, 800
2:  bltzl $t0, 3f
    addiu $v0, $v0, 16
    bgezl $t0, 3f
    addiu $v0, $v0, 32
3:  addiu $v1, $v0, 1
)"},
    {"loop_with_64bit_operands", R"(
    li $t0, 1
    dsll32 $t0, $t0, 0
    move $t1, $t0
    daddiu $t0, $t0, 5
    li $v0, 0
1:  daddiu $t1, $t1, 1
    bne $t1, $t0, 1b
    addiu $v0, $v0, 3
    li $t2, 200
2:  addiu $t2, $t2, -1
    bgtz $t2, 2b
    addu $v1, $v1, $t2
)"},
    {"loop_counts_down_from_64bit", R"(
    lui $t0, 0x8000
    dsll $t0, $t0, 1
    dsrl $t0, $t0, 1
    li $v0, 0
    blez $t0, 1f
    addiu $v0, $v0, 1
    bltz $t0, 1f
    addiu $v0, $v0, 2
    addiu $v0, $v0, 4
1:  li $t3, 50
2:  bnel $t3, $zero, 2b
    addiu $t3, $t3, -1
    move $v1, $t3
)"},
};

// Branches in the last word of a TLB page whose next virtual page maps elsewhere: the delay slot
// starts the next page. Three entries map 0x00400000, 0x00402000 and 0x00404000 (even pages
// contiguous with the image, odd pages at 0x20000, 0x30000 and 0x40000); the spanning words are
// encoded by hand, as their offsets count in virtual addresses.
const char *const spanning_tlb_pages = R"(
    li $s1, 0
    li $t3, 0
    li $t4, 0x00400000
    li $t5, 0x10
    li $t6, 0x20
1:  mtc0 $t4, $10
    sll $t1, $t5, 6
    ori $t1, $t1, 6
    mtc0 $t1, $2
    sll $t1, $t6, 6
    ori $t1, $t1, 6
    mtc0 $t1, $3
    mtc0 $zero, $5
    mtc0 $t3, $0
    nop
    tlbwi
    addiu $t4, $t4, 0x2000
    addiu $t5, $t5, 2
    addiu $t6, $t6, 0x10
    addiu $t3, $t3, 1
    slti $at, $t3, 3
    bnez $at, 1b
    nop
    li $t0, 0x00400FF8
    li $t2, 3
    jalr $t0
    nop
    li $t2, 0
    jalr $t0
    nop
    li $t0, 0x00402FF8
    li $t2, 3
    jalr $t0
    nop
    li $t2, 0
    jalr $t0
    nop
    li $t0, 0x00404FF8
    jalr $t0
    nop
    b 9f
    nop
    .org 0x10FF8
    addiu $s1, $s1, 1
    .word 0x15400004
    .org 0x12FF8
    addiu $s1, $s1, 2
    .word 0x55400004
    .org 0x14FF8
    addiu $s1, $s1, 3
    .word 0x08101404
    .org 0x20000
    addiu $s1, $s1, 10
    addiu $s1, $s1, 100
    jr $ra
    nop
    addiu $s1, $s1, 1000
    jr $ra
    nop
    .org 0x30000
    addiu $s1, $s1, 20
    addiu $s1, $s1, 200
    jr $ra
    nop
    addiu $s1, $s1, 2000
    jr $ra
    nop
    .org 0x40000
    addiu $s1, $s1, 30
    addiu $s1, $s1, 300
    jr $ra
    nop
    addiu $s1, $s1, 3000
    jr $ra
    nop
9:
)";

// Divides whose results the interpreter defines (never a host fault) and a block cut at its
// length limit whose last instruction is a branch.
const Program edges[] = {
    {"divides", R"(
    li $t0, 7
    li $t1, -7
    lui $t2, 0x8000
    li $t3, -1
    div $zero, $t0, $zero
    mfhi $s0
    mflo $s1
    divu $zero, $t1, $zero
    mfhi $s2
    mflo $s3
    div $zero, $t2, $t3
    mfhi $s4
    mflo $s5
    div $zero, $zero, $t0
    mfhi $s6
    mflo $s7
    div $zero, $t1, $t0
    mfhi $a0
    mflo $a1
    ddiv $zero, $zero, $v1
    mfhi $a2
    mflo $a3
    lui $v1, 0x7654
    ddivu $zero, $v1, $zero
    mfhi $t4
    mflo $t5
    dmult $zero, $gp
    mfhi $t6
    mflo $t7
    dmultu $fp, $zero
    mfhi $t8
    mflo $t9
)"},
    {"loop_using_every_host_register", R"(
    li $t0, 40
    lui $a0, 0x8000
    ori $a0, $a0, 0x8000
1:  addiu $t1, $t1, 3
    xor $t2, $t2, $t1
    sll $t3, $t1, 2
    addu $t4, $t3, $t2
    sw $t4, 0($a0)
    lw $t5, 0($a0)
    subu $t6, $t5, $t1
    sltu $t7, $t6, $t4
    addiu $t0, $t0, -1
    bnez $t0, 1b
    addu $t8, $t8, $t7
)"},
    {"unaligned_loads_at_known_addresses", R"(
    lui $s0, 0x8000
    li $t0, 0x11223344
    sw $t0, 0x2000($s0)
    li $t0, 0x55667788
    sw $t0, 0x2004($s0)
    lwl $t1, 0x2001($s0)
    lwr $t1, 0x2004($s0)
    lwl $t2, 0x2003($s0)
    lwr $t2, 0x2006($s0)
    li $t3, 0x81234567
    lwl $t3, 0x2002($s0)
)"},
    {"reserved_opcode_at_a_loop_start", R"(
    li $t0, 40
    lui $a0, 0x8000
    ori $a0, $a0, 0x2301
1:  .word 0xcc782b25
    xor $t2, $t2, $t1
    sw $t2, 0($a0)
    addiu $t0, $t0, -1
    bnez $t0, 1b
    nop
)"},
    {"ll_fault_on_an_unmapped_page", R"(
    li $t0, 253
    ll $s6, 0x7FFF($zero)
)"},
    {"scd_without_a_link", R"(
    li $t0, 7
    scd $gp, 2596($at)
)"},
    {"sc_without_a_link_in_a_delay_slot", R"(
    li $t0, 253
    beq $t0, $t0, 1f
    sc $t0, 0x4000($zero)
1:  nop
)"},
    {"double_sum_rounded_once", R"(
    lui $t0, 0x3FF0
    dsll32 $t0, $t0, 0
    lui $t1, 0x3CA0
    ori $t1, $t1, 0x0200
    dsll32 $t1, $t1, 0
    dmtc1 $t0, $f0
    dmtc1 $t1, $f2
    add.d $f4, $f0, $f2
    dmfc1 $s0, $f4
)"},
    {"links_read_and_written_in_their_delay_slots", R"(
    la $t0, 1f
    jalr $t1, $t0
    addiu $t1, $t1, 4
1:  move $s0, $t1
    li $t2, 1
    bgezal $t2, 2f
    move $s1, $ra
2:  jal 3f
    addiu $ra, $ra, 8
    nop
    nop
3:  move $s2, $ra
    lui $t3, 0x8000
    dsll32 $ra, $t3, 0
    bltzal $zero, 4f
    nop
4:  move $s3, $ra
    dsll32 $ra, $t3, 0
    li $t4, -1
    bltzall $t4, 5f
    nop
5:  move $s4, $ra
)"},
    {"long_block_ending_in_a_branch", R"(
    li $v0, 0
    li $t0, 2
1:
    .rept 4094
    addiu $v0, $v0, 1
    .endr
    addiu $t0, $t0, -1
    bnez $t0, 1b
    addiu $v1, $v1, 3
)"},
};

// Loops whose values, memory pointer and operands the refinements of the register maps keep in
// host registers: a copy loop, nested loops with a call in the outer body, 64-bit values carried
// around a loop (with unaligned doubleword accesses, whose temporary takes two host registers),
// loads from a TLB-mapped page, and loads whose base is a known constant.
const Program loops[] = {
    {"copy_loop", R"(
    lui $a0, 0x8000
    ori $a1, $a0, 0x4000
    ori $a0, $a0, 0x2000
    li $t0, 64
1:  sw $t0, 0($a0)
    addiu $a0, $a0, 4
    addiu $t0, $t0, -1
    bnez $t0, 1b
    nop
    lui $a0, 0x8000
    ori $a0, $a0, 0x2000
    li $t0, 64
2:  lw $t1, 0($a0)
    lhu $t2, 2($a0)
    addu $t3, $t1, $t2
    sw $t3, 0x2000($a0)
    sb $t1, 0x2100($a0)
    addiu $a0, $a0, 4
    addiu $t0, $t0, -1
    bgtz $t0, 2b
    addu $v0, $v0, $t3
)"},
    {"nested_loops_with_a_call", R"(
    li $s0, 6
    li $v0, 0
1:  li $t0, 9
2:  addu $v0, $v0, $t0
    sll $t1, $v0, 1
    xor $v1, $v1, $t1
    addiu $t0, $t0, -1
    bne $t0, $zero, 2b
    addiu $a1, $a1, 1
    jal 3f
    move $a0, $v0
    addiu $s0, $s0, -1
    bnez $s0, 1b
    nop
    b 4f
    nop
3:  addu $a2, $a2, $a0
    jr $ra
    addiu $a3, $a3, 1
4:
)"},
    {"doubleword_values_around_a_loop", R"(
    lui $t0, 0x1234
    dsll32 $t0, $t0, 0
    ori $t0, $t0, 0x5678
    li $t1, 30
    lui $s0, 0x8000
1:  daddu $t2, $t2, $t0
    dsrl $t3, $t2, 7
    sd $t2, 0x3000($s0)
    ld $t4, 0x3000($s0)
    ldl $t6, 0x3001($s0)
    ldr $t6, 0x3008($s0)
    sdl $t6, 0x3013($s0)
    daddiu $t1, $t1, -1
    bnezl $t1, 1b
    dsubu $t5, $t4, $t3
)"},
    {"loads_through_a_tlb_page", R"(
    li $t0, 0x00600000
    mtc0 $t0, $10
    li $t1, (0x50 << 6) | 6
    mtc0 $t1, $2
    li $t1, (0x52 << 6) | 6
    mtc0 $t1, $3
    mtc0 $zero, $5
    mtc0 $zero, $0
    nop
    tlbwi
    li $t2, 48
    li $t3, 0
1:  sw $t2, 0($t0)
    lw $t4, 0($t0)
    lbu $t5, 3($t0)
    addu $t3, $t3, $t4
    addu $t3, $t3, $t5
    addiu $t0, $t0, 8
    addiu $t2, $t2, -1
    bnez $t2, 1b
    sh $t3, -2($t0)
    lui $s0, 0x8005
    lw $s1, 0($s0)
    lw $s2, 0x40($s0)
)"},
    {"loads_from_known_addresses", R"(
    lui $s0, 0x8000
    li $t0, 0x0BADF00D
    sw $t0, 0x2000($s0)
    li $t1, 25
1:  lui $a0, 0x8000
    lw $t2, 0x2000($a0)
    addu $t3, $t3, $t2
    lui $a1, 0x8000
    sw $t3, 0x2004($a1)
    lwl $t4, 0x2001($a1)
    lwr $t4, 0x2004($a1)
    addu $t5, $t5, $t4
    addiu $t1, $t1, -1
    bnez $t1, 1b
    lh $t6, 0x2006($a0)
)"},
};

class RecompilerPrograms : public ProgramTest, public ::testing::WithParamInterface<Program>
{
};

TEST_P(RecompilerPrograms, LeaveThePureInterpretersState)
{
    RecompilerRuns r = run_on_recompiler(program(GetParam().code));
    expect_same_state(r.pure_state, r.dynarec_state);
}

std::string program_name(const ::testing::TestParamInfo<Program> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(StraightLine, RecompilerPrograms, ::testing::ValuesIn(straight_line),
                         program_name);
INSTANTIATE_TEST_SUITE_P(Branches, RecompilerPrograms, ::testing::ValuesIn(branches), program_name);
INSTANTIATE_TEST_SUITE_P(Edges, RecompilerPrograms, ::testing::ValuesIn(edges), program_name);
INSTANTIATE_TEST_SUITE_P(Loops, RecompilerPrograms, ::testing::ValuesIn(loops), program_name);

// The refinements of the register maps only move loads and write-backs: with any one of them,
// or all, switched off every program leaves the same state, and with all of them on the blocks
// write registers back less often.
TEST_F(ProgramTest, RegisterMapRefinementsChangeNoResult)
{
    struct Switch
    {
        const char *name;
        int mask;
    };
    const Switch switches[] = {
        {"no culling", REFINE_ALL & ~REFINE_CULL},
        {"no loop pre-allocation", REFINE_ALL & ~REFINE_LOOPS},
        {"no pointer caching", REFINE_ALL & ~REFINE_POINTERS},
        {"no preloading", REFINE_ALL & ~REFINE_PRELOAD},
        {"none", 0},
        {"all", REFINE_ALL},
    };
    std::vector<Program> table;
    table.insert(table.end(), std::begin(straight_line), std::end(straight_line));
    table.insert(table.end(), std::begin(branches), std::end(branches));
    table.insert(table.end(), std::begin(edges), std::end(edges));
    table.insert(table.end(), std::begin(loops), std::end(loops));

    std::vector<std::vector<uint32_t>> images;
    std::vector<ArchState> expected;
    std::vector<std::vector<std::string>> expected_errors;
    for (const Program &p : table)
    {
        std::string log;
        images.push_back(assemble(program(p.code), 0x80000000, &log));
        ASSERT_FALSE(images.back().empty()) << p.name << ": " << log;
        TestMachine pure;
        pure.load(0, images.back());
        pure.run(EMUMODE_PURE_INTERPRETER);
        cp0_update_count(pure.r4300);
        expected.push_back(capture(pure));
        expected_errors.push_back(pure.errors);
    }

    uint64_t writebacks[std::size(switches)] = {};
    writeback_counting = 1;
    for (size_t s = 0; s < std::size(switches); ++s)
    {
        SCOPED_TRACE(switches[s].name);
        refine_passes_enabled = switches[s].mask;
        writebacks_executed = 0;
        for (size_t n = 0; n < table.size(); ++n)
        {
            SCOPED_TRACE(table[n].name);
            TestMachine m(true);
            m.load(0, images[n]);
            m.run(EMUMODE_DYNAREC);
            EXPECT_FALSE(m.guard_hit);
            expect_same_state(expected[n], capture(m));
            EXPECT_EQ(m.errors, expected_errors[n]);
        }
        writebacks[s] = writebacks_executed;
    }
    writeback_counting = 0;
    refine_passes_enabled = REFINE_ALL;
    std::string counts;
    for (size_t s = 0; s < std::size(switches); ++s)
    {
        counts += std::string(switches[s].name) + ": " + std::to_string(writebacks[s]) + "\n";
    }
    EXPECT_LT(writebacks[5], writebacks[4]) << "register write-backs executed\n" << counts;
}

TEST_F(ProgramTest, BranchesWhoseDelaySlotStartsTheNextTlbPage)
{
    const std::string image = "    .org 0x0\nEXIT\n    .org 0x180\n" +
                              std::string(general_handler()) + "    .org 0x1000\nmain:\n" +
                              spanning_tlb_pages + "\n    EXIT\n";
    RecompilerRuns r = run_on_recompiler(image);
    expect_same_state(r.pure_state, r.dynarec_state);
    // bnez taken and not taken, bnel taken and not taken (slot skipped), j.
    EXPECT_EQ(r.pure_state.regs[17],
              (1 + 10 + 1000) + (1 + 10 + 100) + (2 + 20 + 2000) + (2 + 200) + (3 + 30 + 3000));
}

// Every kind of branch and register jump in the last word of a TLB page, its delay slot the
// first word of the next virtual page, which maps elsewhere; the recompiler ends its block with
// the branch. Each runs with operands that take it and that do not, among them 64-bit values
// whose low words alone would decide otherwise. The word before the branch adds 1, its delay
// slot 10; the branch's target adds 1000, the fall-through 100, and a likely branch not taken
// skips the slot. Each call's sum lands in a register of its own.
struct SpanningBranch
{
    const char *name;
    uint32_t word; // rs = $t2, rt = $t3, offset 4 (to 0x00401010); JR and JALR jump to $t7
};

const SpanningBranch spanning_branches[] = {
    {"beq", 0x114B0004},       {"bne", 0x154B0004},       {"beq_self", 0x114A0004},
    {"bne_self", 0x154A0004},  {"beql_self", 0x514A0004}, {"bnel_self", 0x554A0004},
    {"beq_zero", 0x11400004},  {"blez", 0x19400004},      {"bgtz", 0x1D400004},
    {"beql", 0x514B0004},      {"bnel", 0x554B0004},      {"blezl", 0x59400004},
    {"bgtzl", 0x5D400004},     {"bltz", 0x05400004},      {"bgez", 0x05410004},
    {"bltzl", 0x05420004},     {"bgezl", 0x05430004},     {"bltzal", 0x05500004},
    {"bgezal", 0x05510004},    {"bltzall", 0x05520004},   {"bgezall", 0x05530004},
    {"bltz_zero", 0x04000004}, {"bgez_zero", 0x04010004}, {"bgezl_zero", 0x04030004},
    {"bc1f", 0x45000004},      {"bc1t", 0x45010004},      {"bc1fl", 0x45020004},
    {"bc1tl", 0x45030004},     {"jr", 0x01E00008},        {"jalr", 0x01E0F809},
};

std::string spanning_branch_program(uint32_t word)
{
    // $t2, $t3 and the FP condition of each call.
    static const char *const operands[] = {
        "li $t2, 3\n li $t3, 3\n c.eq.s $f0, $f0\n",
        "li $t2, 3\n li $t3, 5\n c.lt.s $f0, $f0\n",
        "li $t2, 0\n li $t3, 0\n c.eq.s $f0, $f0\n",
        "li $t2, -1\n li $t3, 0\n c.lt.s $f0, $f0\n",
        "li $t2, 1\n dsll32 $t2, $t2, 0\n li $t3, 0\n c.eq.s $f0, $f0\n",
        "li $t2, -1\n dsll32 $t2, $t2, 0\n li $t3, 0\n c.lt.s $f0, $f0\n",
        "li $t2, 1\n dsll $t2, $t2, 31\n li $t3, 0\n c.eq.s $f0, $f0\n",
    };
    static const char *const results[] = {"$s0", "$s2", "$s3", "$s4", "$s5", "$s6", "$a0"};
    std::string p = R"(
    mtc1 $zero, $f0
    li $t4, 0x00400000
    mtc0 $t4, $10
    li $t1, 0x406
    mtc0 $t1, $2
    li $t1, 0x806
    mtc0 $t1, $3
    mtc0 $zero, $5
    mtc0 $zero, $0
    nop
    tlbwi
    li $t7, 0x00401010
)";
    for (size_t n = 0; n < std::size(operands); ++n)
    {
        p += std::string(" li $s1, 0\n") + operands[n] + " li $t0, 0x00400FF8\n la $s7, 1f\n" +
             " jr $t0\n nop\n1: move " + results[n] + ", $s1\n";
    }
    char branch[64];
    std::snprintf(branch, sizeof(branch), "    .word 0x%08X\n", word);
    p += R"(
    b 9f
    nop
    .org 0x10FF8
    addiu $s1, $s1, 1
)" + std::string(branch) +
         R"(
    .org 0x20000
    addiu $s1, $s1, 10
    addiu $s1, $s1, 100
    jr $s7
    nop
    addiu $s1, $s1, 1000
    jr $s7
    nop
9:
)";
    return p;
}

TEST_F(ProgramTest, EveryBranchKindWhoseDelaySlotStartsTheNextTlbPage)
{
    for (const SpanningBranch &b : spanning_branches)
    {
        SCOPED_TRACE(b.name);
        const std::string image = "    .org 0x0\nEXIT\n    .org 0x180\n" +
                                  std::string(general_handler()) + "    .org 0x1000\nmain:\n" +
                                  spanning_branch_program(b.word) + "\n    EXIT\n";
        RecompilerRuns r = run_on_recompiler(image);
        expect_same_state(r.pure_state, r.dynarec_state);
        // Every call went through the spanning word and its delay slot (or, likely and not
        // taken, skipped the slot).
        for (int reg : {16, 18, 19, 20, 21, 22, 4})
        {
            const uint64_t v = r.pure_state.regs[reg];
            EXPECT_TRUE(v == 1 + 10 + 1000 || v == 1 + 10 + 100 || v == 1 + 100)
                << "gpr " << reg << " = " << v;
        }
    }
}

// Stale code after a write: a copy in by DMA, a store of the same value, and a store to the
// second page of a block that spans two pages.
TEST_F(ProgramTest, RecompilerDropsCodeThatWasOverwritten)
{
    const Runs r = run_both(program(R"(
    jal func
    nop
    move $s0, $v0
    la $t0, func
    lui $at, 0x1FFF
    ori $at, $at, 0xFFFF
    and $t0, $t0, $at
    lui $k1, 0xBFF1
    sw $t0, 0($k1)
    jal func
    nop
    move $s1, $v0
    la $t0, func
    lw $t2, 0($t0)
    sw $t2, 0($t0)
    jal func
    nop
    move $s2, $v0
    jal span
    nop
    move $s3, $v0
    li $t0, 0x80005004
    li $t2, 0x24420032
    sw $t2, 0($t0)
    jal span
    nop
    move $s4, $v0
    b 9f
    nop
    .org 0x2000
func:
    addiu $v0, $zero, 1
    jr $ra
    nop
    .org 0x4FF0
span:
    li $v0, 0
    addiu $v0, $v0, 1
    addiu $v0, $v0, 1
    addiu $v0, $v0, 1
    addiu $v0, $v0, 10
    addiu $v0, $v0, 10
    jr $ra
    nop
    .org 0x30000
    addiu $v0, $zero, 5
    jr $ra
    nop
9:
)"));
    for (const ArchState *s : {&r.pure_state, &r.dynarec_state})
    {
        SCOPED_TRACE(s == &r.pure_state ? "pure" : "recompiler");
        EXPECT_EQ(s->regs[16], 1);
        EXPECT_EQ(s->regs[17], 5) << "copied in by DMA";
        EXPECT_EQ(s->regs[18], 5) << "the same value stored";
        EXPECT_EQ(s->regs[19], 23);
        EXPECT_EQ(s->regs[20], 63) << "the second page of the block written";
    }
}

// RDRAM has two unmapped views, KSEG0 and KSEG1, and the recompiler's direct stores serve both:
// code compiled from one view and rewritten through the other runs its new words, and data stored
// through KSEG1 at every width (the addresses held in registers, unknown to the compiler) reads
// back through KSEG0. A store through KSEG1 outside RDRAM still reaches its device. The block of
// stores needs more host registers than there are, so the cycle counter leaves its register before
// the slow paths of the SP memory's store and load: Count must still come out as the
// interpreters' (the read left the counter's home the instructions before it ahead).
TEST_F(ProgramTest, StoresThroughEitherViewOfRdramReachTheSameMemoryAndCode)
{
    const Runs r = run_both(program(R"(
    la $a0, ptrs
    lw $t8, 0($a0)            # func through KSEG1
    lw $t9, 4($a0)            # func2 through KSEG1
    lw $a1, 8($a0)            # data through KSEG1
    lw $a2, 12($a0)           # SP_DMEM through KSEG1
    jal func
    nop
    move $s0, $v0
    li $t2, 0x24020007        # addiu $v0, $zero, 7
    sw $t2, 0($t8)
    jal func
    nop
    move $s1, $v0
    jalr $t9
    nop
    move $s2, $v0
    la $t0, func2
    li $t2, 0x24020009        # addiu $v0, $zero, 9
    sw $t2, 0($t0)
    jalr $t9
    nop
    move $s3, $v0
    li $t2, 0x11223344
    sw $t2, 0($a1)
    sb $t2, 5($a1)
    sh $t2, 10($a1)
    dsll32 $t3, $t2, 0
    or $t3, $t3, $t2
    sd $t3, 16($a1)
    sw $t2, 0x40($a2)
    lui $t4, 0x8000
    lw $s4, 0x3000($t4)
    lw $s5, 0x3004($t4)
    lw $s6, 0x3008($t4)
    ld $s7, 0x3010($t4)
    lw $fp, 0x40($a2)
    b 9f
    nop
    .org 0x2000
func:
    addiu $v0, $zero, 1
    jr $ra
    nop
    .org 0x2100
func2:
    addiu $v0, $zero, 2
    jr $ra
    nop
    .org 0x2200
ptrs:
    .word 0xA0002000, 0xA0002100, 0xA0003000, 0xA4000000
9:
)"));
    for (const ArchState *s : {&r.pure_state, &r.cached_state, &r.dynarec_state})
    {
        SCOPED_TRACE(s == &r.pure_state ? "pure" : s == &r.cached_state ? "cached" : "recompiler");
        EXPECT_EQ(s->regs[16], 1);
        EXPECT_EQ(s->regs[17], 7) << "KSEG0 code rewritten through KSEG1";
        EXPECT_EQ(s->regs[18], 2);
        EXPECT_EQ(s->regs[19], 9) << "KSEG1 code rewritten through KSEG0";
        EXPECT_EQ(s->regs[20], 0x11223344);
        EXPECT_EQ(uint32_t(s->regs[21]), 0x00440000u) << "a byte";
        EXPECT_EQ(uint32_t(s->regs[22]), 0x00003344u) << "a halfword";
        EXPECT_EQ(uint64_t(s->regs[23]), 0x1122334411223344ull) << "a doubleword";
        EXPECT_EQ(s->regs[30], 0x11223344) << "SP data memory through KSEG1";
    }
}

// More than the cache's 32 MiB of distinct code: a function of 500 stores, rewritten and called
// on every round, is compiled again each time (some 50 KiB of output), so the output wraps four
// times and every expiry phase runs (under the sanitizers, this is the test of the cache's
// bookkeeping at its limits).
TEST_F(ProgramTest, RecompilerWrapsItsCacheAndExpiresOldBlocks)
{
    const RecompilerRuns r = run_on_recompiler(program(R"(
    li $s0, 0
    li $s1, 2000
    la $s2, func
    lui $s3, 0x2442
    li $s4, 0x80008000
1:  andi $t0, $s1, 0x7FFF
    or $t0, $t0, $s3
    sw $t0, 0($s2)
    sw $t0, 4($s2)
    jal func
    addiu $s1, $s1, -1
    bnez $s1, 1b
    addu $s0, $s0, $v0
    b 9f
    nop
    .org 0x2000
func:
    addiu $v0, $v0, 0
    addiu $v0, $v0, 0
    .rept 500
    sw $v0, 0x100($s4)
    .endr
    jr $ra
    nop
9:
)"),
                                               400000000);
    expect_same_state(r.pure_state, r.dynarec_state);
    EXPECT_NE(r.pure_state.regs[16], 0);
}

// A TLB page mapped onto the cartridge ROM: data read from it and code run from it.
TEST_F(ProgramTest, TlbPagesOnTheCartridgeRomAreReadAndRun)
{
    std::string log;
    const std::vector<uint32_t> words = assemble(program(R"(
    li $t0, 0x00600000
    mtc0 $t0, $10
    li $t1, (0x10000 << 6) | 2
    mtc0 $t1, $2
    li $t1, (0x10001 << 6) | 2
    mtc0 $t1, $3
    mtc0 $zero, $5
    mtc0 $zero, $0
    nop
    tlbwi
    nop
    lw $s0, 0x10($t0)
    lw $s1, 0x1000($t0)
    jalr $t0
    nop
    move $s2, $v0
)"),
                                                 0x80000000, &log);
    ASSERT_FALSE(words.empty()) << log;
    ArchState states[2];
    const unsigned modes[2] = {EMUMODE_PURE_INTERPRETER, EMUMODE_DYNAREC};
    for (int k = 0; k < 2; ++k)
    {
        TestMachine m(modes[k] == EMUMODE_DYNAREC);
        m.load(0, words);
        m.power_on(modes[k]);
        m.write_word(ROM_PHYS, 0x2402004D);     // addiu v0, zero, 77
        m.write_word(ROM_PHYS + 4, 0x03E00008); // jr ra
        m.write_word(ROM_PHYS + 8, 0);
        m.write_word(ROM_PHYS + 0x10, 0x12345678);
        m.write_word(ROM_PHYS + 0x1000, 0x9ABCDEF0);
        m.run_prepared(modes[k]);
        EXPECT_FALSE(m.guard_hit);
        EXPECT_TRUE(m.errors.empty()) << m.errors.front();
        if (modes[k] == EMUMODE_PURE_INTERPRETER)
        {
            cp0_update_count(m.r4300);
        }
        states[k] = capture(m);
    }
    EXPECT_EQ(states[0].regs[16], 0x12345678);
    EXPECT_EQ(states[0].regs[18], 77);
    expect_same_state(states[0], states[1]);
}

// A jump to an address that is not a whole word runs its delay slot, then its fetch raises the
// address error: EPC and BadVAddr are the address itself, and JALR has written its link.
TEST_F(ProgramTest, RecompilerRaisesTheAddressErrorOfAMisalignedJumpTarget)
{
    RecompilerRuns r = run_on_recompiler(program(R"(
    lui $k1, 0x8000
    la $t2, 1f
    sw $t2, 0x804($k1)
    la $t0, 9f
    ori $t0, $t0, 2
    li $v0, 0
    jr $t0
    addiu $v0, $v0, 1
9:  addiu $v0, $v0, 100
1:  la $t2, 2f
    sw $t2, 0x804($k1)
    la $t1, 8f
    ori $t1, $t1, 1
    jalr $t1
    addiu $v0, $v0, 2
8:  addiu $v0, $v0, 100
2:  sw $zero, 0x804($k1)
    la $s0, 9b
    la $s1, 8b
)"));
    for (const ArchState *s : {&r.pure_state, &r.dynarec_state})
    {
        EXPECT_EQ(s->regs[2], 3) << "the delay slots ran, the targets did not";
        EXPECT_EQ(s->regs[31], s->regs[17]) << "JALR's link";
        ASSERT_EQ(log_count(*s), 2u);
        const uint32_t targets[] = {uint32_t(s->regs[16]) + 2, uint32_t(s->regs[17]) + 1};
        for (unsigned n = 0; n < 2; ++n)
        {
            EXPECT_EQ(log_entry(*s, n, 0), 0x10u) << "AdEL, outside a delay slot";
            EXPECT_EQ(log_entry(*s, n, 1), targets[n]);
            EXPECT_EQ(log_entry(*s, n, 2), targets[n]);
        }
    }
}

// Where a block keeps the cycle counter in its home (the FPU accesses take the register), the
// routines that bring Count up to date at an instruction (memory, MFC0, TLB writes) leave the home
// as they found it: no later instruction counts the cycles before it twice. Count at each read and
// at the end is the pure interpreter's.
TEST_F(ProgramTest, RecompilerCountsEachCycleOnceWhereTheCounterLivesInItsHome)
{
    const Runs r = run_both(program(R"(
    lui $a0, 0x8000
    ori $a0, $a0, 0x3000
    .set k, 0
    .rept 24
    sdc1 $f2, k($a0)
    ldc1 $f4, k + 8($a0)
    .set k, k + 16
    .endr
    mfc0 $s0, $9
    lw $t0, 0($a0)
    mfc0 $s1, $9
    sw $s0, 0x200($a0)
    sw $s1, 0x204($a0)
)"));
    EXPECT_EQ(r.dynarec_state.regs[17] - r.dynarec_state.regs[16], 4) << "the load and MFC0";
}

// An access narrower than a word, or an unaligned word form, to an unmapped page reports its own
// address, not the aligned word's.
TEST_F(ProgramTest, NarrowAccessFaultReportsItsAddress)
{
    for (const char *code :
         {"lwl $s2, 331($zero)\n", "swl $s2, 298($zero)\n", "swr $s2, 298($zero)\n",
          "lbu $s0, 298($zero)\n", "lh $s0, 298($zero)\n", "sb $s0, 298($zero)\n"})
    {
        SCOPED_TRACE(code);
        RecompilerRuns r = run_on_recompiler(program(code));
        const uint32_t address = code[0] == 'l' && code[1] == 'w' ? 331u : 298u;
        EXPECT_EQ(r.pure_state.cp0[CP0_BADVADDR_REG], address);
        EXPECT_EQ(r.dynarec_state.cp0[CP0_BADVADDR_REG], address);
        EXPECT_EQ(r.dynarec_state.cp0[CP0_EPC_REG], 0x80001000u);
    }
}

// Straight-line code longer than a recompiled block (4096 instructions) runs from block to block
// without a branch. A timer interrupt that falls due early in it is taken on every engine, and
// not after the run (a guest running through memory without branches would otherwise keep its
// frame from ending): the pure interpreter takes it at the next page, the cached one at the end
// of its decoded run (in the unmapped segments up to a quarter page into the next), the
// recompiler at the end of its block. Where it lands differs, so the states are not compared whole.
TEST_F(ProgramTest, InterruptDueInStraightLineCodeIsTakenWithinABlock)
{
    const Runs r = run_both(program(R"(
    li $s0, 0
    la $s1, run
    mfc0 $t0, $9
    addiu $t0, $t0, 200
    mtc0 $t0, $11
    mfc0 $t2, $12
    ori $t2, $t2, 0x8001
    mtc0 $t2, $12
run:
    .rept 12288
    addiu $s0, $s0, 1
    .endr
)"),
                            RECOMPILER_UNCOMPARED);
    for (const ArchState *s : {&r.pure_state, &r.cached_state, &r.dynarec_state})
    {
        SCOPED_TRACE(s == &r.pure_state ? "pure" : s == &r.cached_state ? "cached" : "recompiler");
        EXPECT_EQ(s->regs[16], 12288);
        ASSERT_EQ(log_count(*s), 1u) << "the interrupt was not taken in the run";
        EXPECT_EQ(log_entry(*s, 0, 0) & 0x7C, 0u) << "not an interrupt";
        const uint32_t run = uint32_t(s->regs[17]);
        const uint32_t epc = log_entry(*s, 0, 1);
        EXPECT_GT(epc, run);
        EXPECT_LE(epc, run + 4096 * 4) << "taken more than a block after it fell due";
    }
}

// A guest the recompiler cannot follow ends the run with one error line; the process goes on.
std::vector<std::string> run_to_a_clean_stop(const std::string &main_code)
{
    std::string log;
    const std::vector<uint32_t> words = assemble(program(main_code), 0x80000000, &log);
    EXPECT_FALSE(words.empty()) << log;
    TestMachine m(true);
    m.load(0, words);
    m.run(EMUMODE_DYNAREC);
    EXPECT_FALSE(m.guard_hit) << "the run ended at once, not at the guard event";
    return m.errors;
}

const char *const loop_with_calls = R"(
    li $t0, 20
1:  jal 2f
    addiu $t0, $t0, -1
    bnez $t0, 1b
    nop
    b 3f
    nop
2:  jr $ra
    addiu $v0, $v0, 1
3:
)";

TEST_F(ProgramTest, RecompilerStopsCleanlyAtAJumpOutsideCompilableMemory)
{
    const std::vector<std::string> errors = run_to_a_clean_stop(R"(
    lui $t0, 0xA400
    ori $t0, $t0, 0x1000
    jr $t0
    nop
)");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Compile at bogus memory address: a4001000"), std::string::npos)
        << errors[0];
}

int allocations_left;
void *failing_alloc(size_t size)
{
    return allocations_left-- > 0 ? std::malloc(size) : nullptr;
}

TEST_F(ProgramTest, RecompilerStopsCleanlyWhenItsAllocatorFails)
{
    // Failures at the first block's source copy, at its list entries, and later at a link record.
    for (int allowed : {0, 1, 2, 6, 9})
    {
        SCOPED_TRACE(allowed);
        allocations_left = allowed;
        dynarec_alloc = failing_alloc;
        const std::vector<std::string> errors = run_to_a_clean_stop(loop_with_calls);
        dynarec_alloc = std::malloc;
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("Out of memory"), std::string::npos) << errors[0];
    }
    RecompilerRuns r = run_on_recompiler(program(loop_with_calls));
    expect_same_state(r.pure_state, r.dynarec_state);
}

// Floating-point operations at their edges, in each rounding mode of FCR31: every result and the
// FCR31 after it are stored, and each must equal the pure interpreter's.
enum FpuKind
{
    FK_S,
    FK_D,
    FK_W,
    FK_L,
    FK_NONE
};

struct FpuOp
{
    const char *mnemonic;
    FpuKind in;
    FpuKind out; // FK_NONE: a compare, whose result is FCR31 alone
    int binary;
};

const uint64_t single_values[] = {
    0x00000000, 0x80000000, 0x3F800000, 0xBF800000, 0x3FC00000, 0x40200000, 0xC0200000, 0x30800000,
    0x3EAAAAAB, 0x7F7FFFFF, 0x00000001, 0x00800000, 0x807FFFFF, 0x7F800000, 0xFF800000, 0x7FC00001,
    0xFFC00F00, 0x7F800001, 0x4F000000, 0xCF000000, 0x5F000000, 0x4EFFFFFF, 0x4B800001, 0x00400000,
};
const uint64_t double_values[] = {
    0x0000000000000000, 0x8000000000000000, 0x3FF0000000000000, 0xBFF0000000000000,
    0x3FF8000000000000, 0x4004000000000000, 0xC004000000000000, 0x3FF0000000000001,
    0x3C30000000000000, 0x3FD5555555555555, 0x7FEFFFFFFFFFFFFF, 0x0000000000000001,
    0x0010000000000000, 0x800FFFFFFFFFFFFF, 0x7FF0000000000000, 0xFFF0000000000000,
    0x7FF8000000000001, 0xFFF80000000F0000, 0x7FF0000000000001, 0x41E0000000000000,
    0xC1E0000000200000, 0x43E0000000000000, 0x7E37E43C8800759C, 0x36A0000000000001,
    0x0008000000000003,
};
const uint64_t word_values[] = {0,          1,          0xFFFFFFFF, 0x7FFFFFFF,
                                0x80000000, 0x01000001, 0x00FFFFFF, 0xFEFFFFFF};
const uint64_t long_values[] = {
    0,
    0xFFFFFFFFFFFFFFFF,
    0x7FFFFFFFFFFFFFFF,
    0x8000000000000000,
    0x0020000000000001,
    0x0000000001000001,
    0x00000000FFFFFFFF,
    0xFFDFFFFFFFFFFFFF,
};

const FpuOp fpu_ops[] = {
    {"add.s", FK_S, FK_S, 1},      {"sub.s", FK_S, FK_S, 1},       {"mul.s", FK_S, FK_S, 1},
    {"div.s", FK_S, FK_S, 1},      {"sqrt.s", FK_S, FK_S, 0},      {"abs.s", FK_S, FK_S, 0},
    {"neg.s", FK_S, FK_S, 0},      {"mov.s", FK_S, FK_S, 0},       {"add.d", FK_D, FK_D, 1},
    {"sub.d", FK_D, FK_D, 1},      {"mul.d", FK_D, FK_D, 1},       {"div.d", FK_D, FK_D, 1},
    {"sqrt.d", FK_D, FK_D, 0},     {"abs.d", FK_D, FK_D, 0},       {"neg.d", FK_D, FK_D, 0},
    {"mov.d", FK_D, FK_D, 0},      {"cvt.d.s", FK_S, FK_D, 0},     {"cvt.s.d", FK_D, FK_S, 0},
    {"cvt.w.s", FK_S, FK_W, 0},    {"cvt.l.s", FK_S, FK_L, 0},     {"cvt.w.d", FK_D, FK_W, 0},
    {"cvt.l.d", FK_D, FK_L, 0},    {"round.w.s", FK_S, FK_W, 0},   {"trunc.w.s", FK_S, FK_W, 0},
    {"ceil.l.s", FK_S, FK_L, 0},   {"floor.w.s", FK_S, FK_W, 0},   {"round.l.d", FK_D, FK_L, 0},
    {"trunc.w.d", FK_D, FK_W, 0},  {"ceil.w.d", FK_D, FK_W, 0},    {"floor.l.d", FK_D, FK_L, 0},
    {"cvt.s.w", FK_W, FK_S, 0},    {"cvt.d.w", FK_W, FK_D, 0},     {"cvt.s.l", FK_L, FK_S, 0},
    {"cvt.d.l", FK_L, FK_D, 0},    {"c.f.s", FK_S, FK_NONE, 1},    {"c.un.s", FK_S, FK_NONE, 1},
    {"c.eq.s", FK_S, FK_NONE, 1},  {"c.ueq.s", FK_S, FK_NONE, 1},  {"c.olt.s", FK_S, FK_NONE, 1},
    {"c.ult.s", FK_S, FK_NONE, 1}, {"c.ole.s", FK_S, FK_NONE, 1},  {"c.ule.s", FK_S, FK_NONE, 1},
    {"c.sf.s", FK_S, FK_NONE, 1},  {"c.ngle.s", FK_S, FK_NONE, 1}, {"c.seq.s", FK_S, FK_NONE, 1},
    {"c.ngl.s", FK_S, FK_NONE, 1}, {"c.lt.s", FK_S, FK_NONE, 1},   {"c.nge.s", FK_S, FK_NONE, 1},
    {"c.le.s", FK_S, FK_NONE, 1},  {"c.ngt.s", FK_S, FK_NONE, 1},  {"c.eq.d", FK_D, FK_NONE, 1},
    {"c.ult.d", FK_D, FK_NONE, 1}, {"c.le.d", FK_D, FK_NONE, 1},   {"c.ngle.d", FK_D, FK_NONE, 1},
};

struct FpuCase
{
    std::string text; // instruction and operands, for the failure message
    int mode;
};

// The cases run in straight runs of this many, each ended by a register jump to the next. A case
// that traps (an unimplemented operation, say) returns past itself into the middle of its run,
// where the recompiler starts a new block that reaches to the run's end: in one long run every
// such return translated the hundreds of cases after it again.
constexpr int FPU_CASES_PER_RUN = 16;

// The program: for each rounding mode and operation, each operand value (with three partners
// for two-operand arithmetic, two for compares) is loaded from the table, the result stored at
// 0x80002000 onwards (8 bytes) followed by FCR31 (4 bytes). The code lies above the compared RDRAM.
std::string fpu_edge_program(std::vector<FpuCase> *cases)
{
    auto values = [](FpuKind k, size_t *n) -> const uint64_t *
    {
        switch (k)
        {
            case FK_S:
                *n = std::size(single_values);
                return single_values;
            case FK_D:
                *n = std::size(double_values);
                return double_values;
            case FK_W:
                *n = std::size(word_values);
                return word_values;
            default:
                *n = std::size(long_values);
                return long_values;
        }
    };
    auto table_offset = [](FpuKind k) {
        return k == FK_S ? 0 : k == FK_D ? 0x100 : k == FK_W ? 0x200 : 0x300;
    };
    std::string code =
        "    la $t9, 1f\n    jr $t9\n    nop\n    .org 0x40000\n1:  la $s0, fpu_values\n"
        "    lui $s1, 0x8000\n    ori $s1, $s1, 0x2000\n";
    int out_offset = 0;
    char line[160];
    for (int mode = 0; mode < 4; ++mode)
    {
        std::snprintf(line, sizeof(line), "    li $t0, %d\n    ctc1 $t0, $31\n", mode);
        code += line;
        for (const FpuOp &op : fpu_ops)
        {
            size_t n = 0;
            values(op.in, &n);
            const bool wide_in = op.in == FK_D || op.in == FK_L;
            const bool wide_out = op.out == FK_D || op.out == FK_L;
            for (size_t a = 0; a < n; ++a)
            {
                for (size_t partner : {size_t(0), size_t(1), size_t(7)})
                {
                    if ((!op.binary && partner != 0) || (op.out == FK_NONE && partner == 1))
                    {
                        continue;
                    }
                    const size_t b = (a + partner) % n;
                    if (!cases->empty() && cases->size() % FPU_CASES_PER_RUN == 0)
                    {
                        code += "    la $t9, 3f\n    jr $t9\n    nop\n3:\n";
                    }
                    if (out_offset > 0x7000)
                    {
                        std::snprintf(line, sizeof(line), "    addiu $s1, $s1, %d\n", out_offset);
                        code += line;
                        out_offset = 0;
                    }
                    std::snprintf(line, sizeof(line), "    %s $f2, %d($s0)\n",
                                  wide_in ? "ldc1" : "lwc1",
                                  table_offset(op.in) + int(a) * (wide_in ? 8 : 4));
                    code += line;
                    if (op.binary)
                    {
                        std::snprintf(line, sizeof(line), "    %s $f4, %d($s0)\n",
                                      wide_in ? "ldc1" : "lwc1",
                                      table_offset(op.in) + int(b) * (wide_in ? 8 : 4));
                        code += line;
                    }
                    std::string text = op.mnemonic;
                    if (op.out == FK_NONE)
                    {
                        text += " $f2, $f4";
                    }
                    else
                    {
                        text += op.binary ? " $f6, $f2, $f4" : " $f6, $f2";
                    }
                    code += "    " + text + "\n";
                    if (op.out != FK_NONE)
                    {
                        std::snprintf(line, sizeof(line), "    %s $f6, %d($s1)\n",
                                      wide_out ? "sdc1" : "swc1", out_offset);
                        code += line;
                    }
                    std::snprintf(line, sizeof(line), "    cfc1 $t0, $31\n    sw $t0, %d($s1)\n",
                                  out_offset + 8);
                    code += line;
                    out_offset += 12;
                    std::snprintf(line, sizeof(line), " (a %zu, b %zu)", a, b);
                    cases->push_back({text + line, mode});
                }
            }
        }
    }
    code += "    b 2f\n    nop\n    .align 3\nfpu_values:\n";
    for (FpuKind k : {FK_S, FK_D, FK_W, FK_L})
    {
        size_t n = 0;
        const uint64_t *v = values(k, &n);
        std::snprintf(line, sizeof(line), "    .org fpu_values + 0x%x\n", table_offset(k));
        code += line;
        for (size_t i = 0; i < n; ++i)
        {
            std::snprintf(line, sizeof(line),
                          k == FK_S || k == FK_W ? "    .word 0x%08llx\n"
                                                 : "    .dword 0x%016llx\n",
                          (unsigned long long)v[i]);
            code += line;
        }
    }
    code += "2:\n";
    return code;
}

TEST_F(ProgramTest, FpuOperationsAtTheirEdgesInEveryRoundingMode)
{
    std::vector<FpuCase> cases;
    const std::string code = fpu_edge_program(&cases);
    RecompilerRuns r = run_on_recompiler(program(code));
    ASSERT_LE(0x2000 + 12 * cases.size(), 4 * r.pure_state.ram.size());
    int differences = 0;
    for (size_t k = 0; k < cases.size() && differences < 20; ++k)
    {
        const size_t w = (0x2000 + 12 * k) / 4;
        for (size_t f = 0; f < 3; ++f)
        {
            if (r.pure_state.ram[w + f] != r.dynarec_state.ram[w + f])
            {
                ++differences;
                ADD_FAILURE() << cases[k].text << " in rounding mode " << cases[k].mode << ": "
                              << (f < 2 ? "result word " : "FCR31 ") << std::hex
                              << r.dynarec_state.ram[w + f] << ", the interpreter's "
                              << r.pure_state.ram[w + f];
            }
        }
    }
    expect_same_state(r.pure_state, r.dynarec_state);
    // The modes reach the results: the square of 1/3 rounds up and down to different values.
    uint32_t square[4] = {};
    for (size_t k = 0; k < cases.size(); ++k)
    {
        if (cases[k].text == "mul.s $f6, $f2, $f4 (a 8, b 8)")
        {
            square[cases[k].mode] = r.dynarec_state.ram[(0x2000 + 12 * k) / 4];
        }
    }
    EXPECT_EQ(square[2], square[3] + 1) << std::hex << square[2];
    EXPECT_EQ(square[1], square[3]);
}

// Runs of floating-point instructions whose operands stay in host registers between
// instructions: writes through the other view of a register (an S register is half of a D one;
// with FR clear, D registers 2k and 2k+1 share storage), moves, bit operations, divides by zero
// and signalling compares on the interpreter's path, a branch target inside a run, a delay slot.
const char *const fpu_run_body = R"(
    li $t0, 0x3FC00000
    mtc1 $t0, $f0
    li $t0, 0x40400000
    mtc1 $t0, $f1
    li $t0, 0x3F800000
    mtc1 $t0, $f4
    mtc1 $zero, $f5
    add.s $f2, $f0, $f1
    mul.s $f3, $f2, $f2
    add.d $f6, $f4, $f4
    add.s $f7, $f2, $f3
    mul.d $f8, $f6, $f6
    add.d $f9, $f8, $f4
    sub.d $f10, $f8, $f9
    mov.s $f12, $f2
    add.s $f2, $f2, $f2
    add.s $f13, $f12, $f2
    neg.s $f14, $f13
    abs.s $f13, $f14
    add.s $f15, $f13, $f14
    mov.d $f16, $f6
    sqrt.d $f16, $f16
    add.d $f18, $f16, $f6
    c.lt.s $f13, $f12
    cfc1 $s0, $31
    c.lt.d $f16, $f18
    cfc1 $s1, $31
    mov.s $f1, $f3
    add.d $f20, $f0, $f0
    mov.d $f21, $f20
    add.s $f22, $f20, $f21
    dmfc1 $s2, $f20
    mtc1 $zero, $f23
    div.s $f24, $f2, $f23
    add.s $f25, $f24, $f2
    div.s $f26, $f2, $f3
    add.s $f27, $f26, $f24
    li $t0, 0x7FC00000
    mtc1 $t0, $f28
    add.s $f29, $f28, $f2
    c.seq.s $f28, $f2
    add.s $f30, $f29, $f2
    cfc1 $s3, $31
    li $t2, 0
1:  bnez $t2, 2f
    nop
    add.s $f7, $f4, $f4
    add.s $f9, $f7, $f3
2:  add.s $f8, $f7, $f9
    add.s $f7, $f8, $f4
    addiu $t2, $t2, 1
    slti $t4, $t2, 3
    bnez $t4, 1b
    add.s $f9, $f9, $f8
    mul.s $f10, $f9, $f7
    add.s $f11, $f10, $f9
)";

std::string fpu_run_program(bool fr)
{
    return std::string(R"(
    mfc0 $t0, $12
    lui $t1, 0x0400
    )") + (fr ? "or $t0, $t0, $t1\n" : "nor $t1, $t1, $zero\n    and $t0, $t0, $t1\n") +
           "    mtc0 $t0, $12\n    nop\n" + fpu_run_body;
}

TEST_F(ProgramTest, FpuRunsKeepEveryRegisterViewCurrent)
{
    for (bool fr : {false, true})
    {
        SCOPED_TRACE(fr ? "FR set" : "FR clear");
        RecompilerRuns r = run_on_recompiler(program(fpu_run_program(fr)));
        expect_same_state(r.pure_state, r.dynarec_state);
    }
}
} // namespace

} // namespace r4300test
