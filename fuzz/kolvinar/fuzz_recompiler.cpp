// Random instruction words run from a sandbox page of RDRAM on the pure interpreter and on the
// recompiler. A host fault, an error line of one engine only or a difference in the state the two
// leave (registers, HI/LO, Count, Cause, EPC, BadVAddr, Status, FCR31, RDRAM) is a finding.
//
// The input is up to 256 big-endian words placed at 0x80001000 and followed by the exit store.
// Words whose outcome the two engines legitimately time or resolve differently are replaced by a
// NOP first: CP0 instructions (they move interrupts and the address map), loads into register 0,
// register jumps, jumps and branches that leave the sandbox, and any jump or branch in a delay
// slot.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "r4300_harness.h"

using namespace r4300test;

namespace
{

const uint32_t SANDBOX = 0x80001000u;
const size_t MAX_WORDS = 256;
const uint32_t EXIT_WORDS[2] = {0x3C1BBFF0u, 0xAF600000u}; // lui k1, 0xBFF0; sw zero, 0(k1)

bool is_transfer(uint32_t w)
{
    const uint32_t op = w >> 26;
    if (op == 0)
    {
        const uint32_t f = w & 0x3F;
        return f == 0x08 || f == 0x09;
    }
    if (op == 1)
    {
        return (((w >> 16) & 0x1F) & 0x0C) == 0; // the branch forms of REGIMM
    }
    if (op == 0x11 && ((w >> 21) & 0x1F) == 8)
    {
        return true; // BC1x
    }
    return op == 2 || op == 3 || (op >= 4 && op <= 7) || (op >= 0x14 && op <= 0x17);
}

// The word at index i (address SANDBOX + 4i) as the run will see it.
uint32_t sanitize(uint32_t w, size_t i, size_t n, bool in_delay_slot)
{
    const uint32_t op = w >> 26;
    if (op == 0x10)
    {
        return 0;
    }
    // A load into register 0: the pure interpreter skips the access (no address or TLB exception),
    // the recompiler performs it.
    const bool load = (op >= 0x20 && op <= 0x27) || op == 0x1A || op == 0x1B || op == 0x30 ||
                      op == 0x34 || op == 0x37;
    if (load && ((w >> 16) & 0x1F) == 0)
    {
        return 0;
    }
    if (!is_transfer(w))
    {
        return w;
    }
    if (in_delay_slot || i + 1 >= n)
    {
        return 0;
    }
    if (op == 0)
    {
        return 0; // JR, JALR
    }
    uint32_t target;
    const uint32_t here = SANDBOX + 4 * (uint32_t)i;
    if (op == 2 || op == 3)
    {
        target = ((here + 4) & 0xF0000000u) | ((w & 0x03FFFFFFu) << 2);
    }
    else
    {
        target = here + 4 + (uint32_t)((int32_t)(int16_t)(w & 0xFFFF) << 2);
    }
    return (target >= SANDBOX && target < SANDBOX + 4 * (uint32_t)n) ? w : 0;
}

struct Result
{
    ArchState state;
    bool guard_hit;
    std::vector<std::string> errors;
};

Result run(unsigned mode, const std::vector<uint32_t> &words)
{
    TestMachine m(mode == EMUMODE_DYNAREC);
    m.power_on(mode);
    for (uint32_t vector : {0x0u, 0x180u})
    {
        m.write_word(vector, EXIT_WORDS[0]);
        m.write_word(vector + 4, EXIT_WORDS[1]);
    }
    for (size_t i = 0; i < words.size(); ++i)
    {
        m.write_word(0x1000 + 4 * (uint32_t)i, words[i]);
    }
    m.run_prepared(mode, 2000000);
    // The interpreter brings Count up to date only when something reads it.
    if (mode == EMUMODE_PURE_INTERPRETER)
    {
        cp0_update_count(m.r4300);
    }
    return Result{capture(m), m.guard_hit, m.errors};
}

[[noreturn]] void finding(const char *what, int index)
{
    std::fprintf(stderr, "recompiler differs from the pure interpreter: %s %d\n", what, index);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const size_t n = size / 4 < MAX_WORDS ? size / 4 : MAX_WORDS;
    if (n == 0)
    {
        return 0;
    }
    std::vector<uint32_t> words;
    bool delay_slot = false;
    for (size_t i = 0; i < n; ++i)
    {
        const uint32_t raw = (uint32_t(data[4 * i]) << 24) | (uint32_t(data[4 * i + 1]) << 16) |
                             (uint32_t(data[4 * i + 2]) << 8) | data[4 * i + 3];
        const uint32_t w = sanitize(raw, i, n, delay_slot);
        delay_slot = is_transfer(w);
        words.push_back(w);
    }
    words.push_back(EXIT_WORDS[0]);
    words.push_back(EXIT_WORDS[1]);

    const Result pure = run(EMUMODE_PURE_INTERPRETER, words);
    const Result dynarec = run(EMUMODE_DYNAREC, words);
    if (pure.guard_hit || dynarec.guard_hit)
    {
        return 0; // a loop that outlasts the run: where each engine stops is its own
    }
    if (!pure.errors.empty())
    {
        return 0; // the interpreter refused an instruction (reserved, not implemented) and stopped
    }
    if (!dynarec.errors.empty())
    {
        // The interpreters' own error lines (a reserved or unimplemented opcode) come from both
        // engines, worded by each interpreter; a line from the recompiler alone is a finding.
        for (const std::string &e : dynarec.errors)
        {
            std::fprintf(stderr, "recompiler: %s\n", e.c_str());
        }
        finding("error lines", (int)dynarec.errors.size());
    }
    const ArchState &a = pure.state;
    const ArchState &b = dynarec.state;
    // A program that ends through an exception vector: the recompiler does not write back
    // registers that are dead there (overwritten before any read) nor upper halves no later
    // instruction reads, so only the exception state, Count, FCR31 and memory are compared then.
    const bool by_exception = (a.cp0[CP0_STATUS_REG] & CP0_STATUS_EXL) != 0;
    for (int r = 0; r < 32 && !by_exception; ++r)
    {
        if (a.regs[r] != b.regs[r])
        {
            finding("gpr", r);
        }
        if (a.fpr[r] != b.fpr[r])
        {
            finding("fpr", r);
        }
    }
    if (!by_exception && (a.hi != b.hi || a.lo != b.lo))
    {
        finding("hi/lo", 0);
    }
    for (int r : {CP0_COUNT_REG, CP0_CAUSE_REG, CP0_EPC_REG, CP0_BADVADDR_REG, CP0_STATUS_REG})
    {
        if (a.cp0[r] != b.cp0[r])
        {
            finding("cp0", r);
        }
    }
    if (a.fcr31 != b.fcr31)
    {
        finding("fcr31", 0);
    }
    if (a.ram != b.ram)
    {
        finding("rdram", 0);
    }
    return 0;
}
