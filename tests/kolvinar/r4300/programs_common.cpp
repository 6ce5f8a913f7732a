/*
 * Assembles a program image once and runs the same words on several engines, each in its own
 * TestMachine, then compares or returns the captured states. The pure interpreter is the reference
 * for the recompiler, and its Count is brought up to date before that comparison. Failed steps are
 * recorded as test failures without stopping the run. The recompiler's machine uses the single
 * static processor record, which decides when it has to be released.
 */
#include "programs.h"

namespace r4300test
{

namespace
{

// The interpreters bring Count up to date only when something reads it; the recompiler's is exact
// at the store that ends the program.
ArchState exact_count_state(TestMachine &m)
{
    // The update writes Count in place, so the old value is kept and put back after the capture.
    const uint32_t lazy = r4300_cp0_regs(&m.r4300->cp0)[CP0_COUNT_REG];
    cp0_update_count(m.r4300);
    ArchState s = capture(m);
    r4300_cp0_regs(&m.r4300->cp0)[CP0_COUNT_REG] = lazy;
    return s;
}

} // namespace

Runs run_both(const std::string &image, RecompilerCheck recompiler)
{
    Runs r;
    std::string log;
    const std::vector<uint32_t> words = assemble(image, 0x80000000, &log);
    EXPECT_FALSE(words.empty()) << log;

    r.pure = std::make_unique<TestMachine>();
    r.pure->load(0, words);
    r.pure->run(EMUMODE_PURE_INTERPRETER);
    EXPECT_FALSE(r.pure->guard_hit) << "pure interpreter did not reach the end of the program";
    // Captured before any Count update, so it compares like for like with the cached interpreter's
    // state.
    r.pure_state = capture(*r.pure);

    r.cached = std::make_unique<TestMachine>();
    r.cached->load(0, words);
    r.cached->run(EMUMODE_INTERPRETER);
    EXPECT_FALSE(r.cached->guard_hit) << "cached interpreter did not reach the end of the program";
    r.cached_state = capture(*r.cached);

    r.dynarec = std::make_unique<TestMachine>(true);
    r.dynarec->load(0, words);
    r.dynarec->run(EMUMODE_DYNAREC);
    EXPECT_FALSE(r.dynarec->guard_hit) << "recompiler did not reach the end of the program";
    r.dynarec_state = capture(*r.dynarec);
    // Frees the static record for the next machine; dynarec_state is a copy and stays valid, while
    // the returned dynarec pointer is null.
    r.dynarec.reset();
    if (recompiler == RECOMPILER_SAME_STATE)
    {
        SCOPED_TRACE("recompiler against the pure interpreter");
        expect_same_state(exact_count_state(*r.pure), r.dynarec_state);
    }
    return r;
}

RecompilerRuns run_on_recompiler(const std::string &image, uint32_t guard_delay)
{
    RecompilerRuns r;
    std::string log;
    const std::vector<uint32_t> words = assemble(image, 0x80000000, &log);
    EXPECT_FALSE(words.empty()) << log;

    r.pure = std::make_unique<TestMachine>();
    r.pure->load(0, words);
    r.pure->run(EMUMODE_PURE_INTERPRETER, 2, guard_delay);
    EXPECT_FALSE(r.pure->guard_hit) << "pure interpreter did not reach the end of the program";
    // Holds the updated Count, unlike pure_state from run_both.
    r.pure_state = exact_count_state(*r.pure);

    r.dynarec = std::make_unique<TestMachine>(true);
    r.dynarec->load(0, words);
    r.dynarec->run(EMUMODE_DYNAREC, 2, guard_delay);
    EXPECT_FALSE(r.dynarec->guard_hit) << "recompiler did not reach the end of the program";
    EXPECT_EQ(r.dynarec->errors, r.pure->errors)
        << "the recompiler logs what the interpreter logs, nothing more";
    r.dynarec_state = capture(*r.dynarec);
    return r;
}

void expect_same_state(const ArchState &a, const ArchState &b)
{
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ(a.regs[i], b.regs[i]) << "gpr " << i;
        EXPECT_EQ(a.fpr[i], b.fpr[i]) << "fpr " << i;
    }
    EXPECT_EQ(a.hi, b.hi);
    EXPECT_EQ(a.lo, b.lo);
    // CP0 registers outside this list are not compared.
    for (int i : {CP0_COUNT_REG, CP0_CAUSE_REG, CP0_EPC_REG, CP0_BADVADDR_REG, CP0_STATUS_REG,
                  CP0_COMPARE_REG, CP0_CONTEXT_REG, CP0_ENTRYHI_REG, CP0_INDEX_REG})
    {
        EXPECT_EQ(a.cp0[i], b.cp0[i]) << "cp0 register " << i;
    }
    EXPECT_EQ(a.fcr31, b.fcr31);
    EXPECT_EQ(a.pc, b.pc);
    EXPECT_EQ(a.llbit, b.llbit);
    // Comparing inside EXPECT_TRUE keeps the vectors' contents out of the failure message.
    EXPECT_TRUE(a.ram == b.ram) << "RDRAM contents differ";
}

} // namespace r4300test
