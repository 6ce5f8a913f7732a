// Programs run on the recompiler must leave exactly the state the pure interpreter leaves.
#include "programs.h"

namespace r4300test
{
namespace
{

struct Program
{
    const char* name;
    const char* code;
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

class RecompilerPrograms : public ProgramTest, public ::testing::WithParamInterface<Program>
{
};

TEST_P(RecompilerPrograms, LeaveThePureInterpretersState)
{
    RecompilerRuns r = run_on_recompiler(program(GetParam().code));
    expect_same_state(r.pure_state, r.dynarec_state);
}

INSTANTIATE_TEST_SUITE_P(StraightLine, RecompilerPrograms, ::testing::ValuesIn(straight_line),
                         [](const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

} // namespace
} // namespace r4300test
