// A small machine around the processor: RDRAM and SP memory in a compact memory block, an exit
// device, and MIPS programs assembled at test time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/memory/memory.h"
#include "device/r4300/r4300_core.h"
#include "device/rcp/mi/mi_controller.h"
#include "device/rdram/rdram.h"

namespace r4300test
{

// Physical page whose writes stop the processor; programs end with "sw $zero, 0($k1)" after
// "lui $k1, 0xBFF0" (the EXIT macro of the program prelude).
constexpr uint32_t EXIT_PHYS = 0x1FF00000;
// Physical page of a copy device: a word written there is a physical RDRAM address to which the
// device copies the 16 words at DMA_SOURCE_PHYS, reporting them as DMA does (both unmapped
// aliases, through invalidate_r4300_cached_code).
constexpr uint32_t DMA_PHYS = 0x1FF10000;
constexpr uint32_t DMA_SOURCE_PHYS = 0x00030000;
// The first 64 KiB of the cartridge ROM (zeros until a test writes them) read through their own
// handler, as the cartridge does.
constexpr uint32_t ROM_PHYS = 0x10000000;
constexpr uint32_t ROM_TEST_BYTES = 0x10000;

bool have_assembler();

// Assembles a program (with the prelude) linked at `org`; returns its words as big-endian values.
// Empty on failure, with the assembler's output in *log.
std::vector<uint32_t> assemble(const std::string &source, uint32_t org, std::string *log);

struct TestMachine
{
    // static_cpu: the processor record lies in the executable's own storage (one such machine at
    // a time), as the recompiler needs: its translated code reaches the record and the routines
    // it calls with 32-bit displacements.
    explicit TestMachine(bool static_cpu = false);
    ~TestMachine();
    TestMachine(const TestMachine &) = delete;
    TestMachine &operator=(const TestMachine &) = delete;

    r4300_core *r4300 = nullptr;
    bool static_cpu = false;
    void *r4300_allocation = nullptr;
    memory *mem = nullptr;
    uint8_t *block = nullptr; // compact memory block
    mi_controller mi{};
    struct rdram rdram_record
    {
    };
    bool guard_hit = false;
    std::vector<std::string> errors; // error-level log lines

    void load(uint32_t phys, const std::vector<uint32_t> &words);
    uint32_t read_word(uint32_t phys) const;
    void write_word(uint32_t phys, uint32_t value);

    // Powers on, puts the boot stub (jump to 0x80001000) at 0xA4000040 and runs until the program
    // stops (or a guard event far in the future stops it).
    void run(unsigned emumode, unsigned count_per_op = 2, uint32_t guard_delay = 20000000);
    // As run(), without the power-on (state prepared by the test).
    void run_prepared(unsigned emumode, uint32_t guard_delay = 20000000);
    void power_on(unsigned emumode, unsigned count_per_op = 2);
};

struct ArchState
{
    int64_t regs[32];
    int64_t hi, lo;
    uint32_t cp0[32];
    uint64_t fpr[32];
    uint32_t fcr31;
    uint32_t pc;
    uint32_t llbit;
    std::vector<uint32_t> ram; // first 128 KiB of RDRAM
};

ArchState capture(const TestMachine &m);

} // namespace r4300test
