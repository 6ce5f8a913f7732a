// Guest instructions per host second of the pure and the cached interpreter on CPU-bound loops,
// and the ratio to the console's own rate (93.75 MHz, two Count cycles per instruction).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "r4300_harness.h"

using namespace r4300test;

namespace
{

struct Loop
{
    const char* name;
    std::vector<uint32_t> words; // placed at 0x80001000
    uint64_t setup;              // instructions before the loop (and the two of the exit)
    uint64_t per_iteration;
};

// 1,048,576 iterations of integer arithmetic with a store, a load and a branch.
const Loop integer_loop = {
    "integer",
    {0x3c080010, 0x3c048000, 0x34848000, 0x25290003, 0x01495026, 0x00095880, 0x016a6021, 0xac8c0000,
     0x8c8d0000, 0x01a97023, 0x01cc782b, 0x2508ffff, 0x1500fff6, 0x030fc021, 0x3c1bbff0, 0xaf600000},
    3 + 2,
    11,
};

// 1,048,576 iterations of single-precision arithmetic, a compare and a conversion.
const Loop float_loop = {
    "float",
    {0x3c080010, 0x3c093f80, 0x44890000, 0x3c0a3f00, 0x448a1000, 0x46020102, 0x46022180, 0x46003201,
     0x4602403c, 0x46004286, 0x2508ffff, 0x1500fff9, 0x46003321, 0x3c1bbff0, 0xaf600000},
    5 + 2,
    8,
};

double run_once(const Loop& loop, unsigned mode)
{
    TestMachine m;
    m.power_on(mode);
    for (size_t i = 0; i < loop.words.size(); ++i)
    {
        m.write_word(0x1000 + uint32_t(4 * i), loop.words[i]);
    }
    const auto t0 = std::chrono::steady_clock::now();
    m.run_prepared(mode, 0x7FFFFFFF);
    const auto t1 = std::chrono::steady_clock::now();
    if (m.guard_hit)
    {
        std::fprintf(stderr, "loop did not finish\n");
        return 0;
    }
    const double instructions = double(loop.setup + loop.per_iteration * 1048576ull);
    return instructions / std::chrono::duration<double>(t1 - t0).count();
}

} // namespace

int main()
{
    const double real_time = 93.75e6 / 2; // instructions per second at count per op 2
    for (const Loop* loop : {&integer_loop, &float_loop})
    {
        for (unsigned mode : {unsigned(EMUMODE_PURE_INTERPRETER), unsigned(EMUMODE_INTERPRETER)})
        {
            double best = 0;
            for (int rep = 0; rep < 5; ++rep)
            {
                const double ips = run_once(*loop, mode);
                best = ips > best ? ips : best;
            }
            std::printf("bench_r4300 %-7s %-6s %8.1f M guest instructions/s  (%.2fx real time)\n", loop->name,
                        mode == EMUMODE_PURE_INTERPRETER ? "pure" : "cached", best / 1e6, best / real_time);
        }
    }
    return 0;
}
