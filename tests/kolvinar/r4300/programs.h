// Shared pieces of the program tests: exception vectors, running a program on both interpreters.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "r4300_harness.h"

namespace r4300test
{

// General exception handler: appends (Cause, EPC, BadVAddr, Count) to the log at 0x80000810
// (entry count at 0x80000800), acknowledges the timer, and returns to the address stored at
// 0x80000804, or to EPC + 4 when that is 0 (EPC itself for interrupts).
inline const char *general_handler()
{
    return R"(
    lui $k1, 0x8000
    lw $k0, 0x800($k1)
    sll $k0, $k0, 4
    addu $k0, $k0, $k1
    mfc0 $at, $13
    sw $at, 0x810($k0)
    mfc0 $at, $14
    sw $at, 0x814($k0)
    mfc0 $at, $8
    sw $at, 0x818($k0)
    mfc0 $at, $9
    sw $at, 0x81C($k0)
    lw $k0, 0x800($k1)
    addiu $k0, $k0, 1
    sw $k0, 0x800($k1)
    mfc0 $at, $13
    andi $k0, $at, 0x8000
    beq $k0, $zero, 1f
    nop
    mtc0 $zero, $11
1:  lw $k0, 0x804($k1)
    bne $k0, $zero, 3f
    nop
    mfc0 $k0, $14
    andi $at, $at, 0x7C
    beq $at, $zero, 3f
    nop
    addiu $k0, $k0, 4
3:  mtc0 $k0, $14
    nop
    eret
)";
}

// A program image linked at 0x80000000: refill vector, general vector, main code at 0x80001000.
inline std::string program(const std::string &main_code, const std::string &refill = "EXIT\n")
{
    return "    .org 0x0\n" + refill + "    .org 0x180\n" + general_handler() +
           "    .org 0x1000\nmain:\n" + main_code + "\n    EXIT\n";
}

struct Runs
{
    std::unique_ptr<TestMachine> pure;
    std::unique_ptr<TestMachine> cached;
    std::unique_ptr<TestMachine> dynarec;
    ArchState pure_state{};
    ArchState cached_state{};
    ArchState dynarec_state{};
};

// Assembles and runs the image on both interpreters (count per op 2), and on the recompiler, whose
// final state must equal the pure interpreter's (checked here unless `recompiler` is
// RECOMPILER_UNCOMPARED: for behaviour the recompiler times its own way, each caller says why).
// The recompiler's machine is released at once.
enum RecompilerCheck
{
    RECOMPILER_SAME_STATE,
    RECOMPILER_UNCOMPARED
};
Runs run_both(const std::string &image, RecompilerCheck recompiler = RECOMPILER_SAME_STATE);

// Assembles and runs the image on the pure interpreter and on the recompiler (count per op 2); the
// recompiler's machine keeps the static processor record until the result is destroyed.
struct RecompilerRuns
{
    std::unique_ptr<TestMachine> pure;
    std::unique_ptr<TestMachine> dynarec;
    ArchState pure_state{};
    ArchState dynarec_state{};
};
RecompilerRuns run_on_recompiler(const std::string &image, uint32_t guard_delay = 20000000);

// Every architectural field must agree between the two interpreters.
void expect_same_state(const ArchState &a, const ArchState &b);

// Word of the exception log: entry n, field 0 Cause, 1 EPC, 2 BadVAddr, 3 Count.
inline uint32_t log_entry(const ArchState &s, unsigned n, unsigned field)
{
    return s.ram[(0x810 + 16 * n + 4 * field) / 4];
}

inline uint32_t log_count(const ArchState &s)
{
    return s.ram[0x800 / 4];
}

class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!have_assembler())
        {
            GTEST_SKIP() << "mips64-linux-gnuabi64 binutils are not installed";
        }
    }
};

} // namespace r4300test
