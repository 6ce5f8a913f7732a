// The per-frame cost of the achievements runtime: 500 achievements of 10 conditions each and 20
// leaderboards over 8 MiB of memory that changes every frame. Reported as a share of a 60 Hz
// frame (the goal is at least 30 evaluations inside one frame, under 0.5 ms each).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ach_runtime.h"
#include "bench_target.h"

namespace
{

// The emulated memory, shared by peek, which reads it, address, which picks places in it, and the
// frame loop, which changes it.
std::vector<uint8_t> ram(8u << 20);

// Assembles up to four bytes in little-endian order: 0x34 followed by 0x12 gives 0x1234. Bytes
// past the end of the memory count as zero, and the 64-bit sum keeps an address near the top of
// the 32-bit range from wrapping back to the start.
uint32_t peek(uint32_t address, uint32_t num_bytes, void *)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < num_bytes; i++)
        if ((uint64_t)address + i < ram.size())
            value |= (uint32_t)ram[address + i] << (8 * i);
    return value;
}

// Leaves out the last four addresses, so a four-byte read from any result stays inside the memory.
// Each call advances the generator.
std::string address(std::mt19937 &rng)
{
    char buf[16];
    snprintf(buf, sizeof buf, "%06X", (unsigned)(rng() % (ram.size() - 4)));
    return buf;
}

} // namespace

int main()
{
    // The fixed seed makes the random choices repeatable from run to run.
    std::mt19937 rng(1234);
    static const char *const sizes[] = {"H", "", "X", "M", "L"};
    // Four of the ten entries are empty, so about 40% of the drawn conditions carry no flag.
    static const char *const flags[] = {"", "", "", "A:", "N:", "R:", "P:", "C:", "O:", ""};
    ach_runtime_t rt;
    ach_runtime_init(&rt);
    for (uint32_t id = 1; id <= 500; id++)
    {
        std::string def;
        for (int c = 0; c < 10; c++)
        {
            if (c)
                def += "_";
            // The last condition is left without a flag, so no definition ends on an "A:" that has
            // no condition after it.
            const char *flag = c == 9 ? "" : flags[rng() % 10];
            def += flag;
            def += "0x";
            def += sizes[rng() % 5];
            def += address(rng);
            // An "A:" condition is written as a bare operand, without comparison or hit count.
            if (std::string(flag) == "A:")
                continue;
            def += (rng() % 2) ? "=" : ">";
            def += std::to_string(rng() % 256);
            // About one comparison in four gets a hit count from 1 to 50, written as "(12)".
            if (rng() % 4 == 0)
                def += "(" + std::to_string(1 + rng() % 50) + ")";
        }
        if (ach_runtime_activate_achievement(&rt, id, def.c_str()) != ACH_OK)
        {
            fprintf(stderr, "bad definition %s\n", def.c_str());
            return 1;
        }
    }
    for (uint32_t id = 1; id <= 20; id++)
    {
        std::string def = "STA:0xH" + address(rng) + "=1::CAN:0xH" + address(rng) + "=2::SUB:0xH" +
                          address(rng) + "=3::VAL:0xX" + address(rng);
        if (ach_runtime_activate_lboard(&rt, id, def.c_str()) != ACH_OK)
            return 1;
    }
    uint32_t refs = 0;
    for (ach_memref_t *m = rt.memrefs; m; m = m->next)
        refs++;

    std::vector<double> times;
    for (int frame = 0; frame < 600; frame++)
    {
        // The memory changes before the clock starts, so the cost of drawing random numbers stays
        // out of the frame's time.
        for (int i = 0; i < 4096; i++)
            ram[rng() % ram.size()] = (uint8_t)rng();
        auto t0 = std::chrono::steady_clock::now();
        ach_runtime_do_frame(&rt, nullptr, nullptr, peek, nullptr);
        auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(times.begin(), times.end());
    // The median keeps a few interrupted frames from shifting the result. With 600 times this is
    // the upper of the two middle ones.
    double median = times[times.size() / 2];
    // A 60 Hz frame lasts 16666.7 us, so a median of 250 us makes 67 evaluations.
    printf("ach_runtime_do_frame: 500 achievements x 10 conditions, 20 leaderboards, %u shared "
           "references: median %.1f us per frame, %.0f evaluations per 60 Hz frame\n",
           refs, median, 16666.7 / median);
    // Under 0.5 ms a frame leaves room for more than 30 evaluations in one 60 Hz frame.
    bench::target("bench_ach_runtime", "ach_runtime_do_frame, median per frame", median / 1000.0,
                  "ms", bench::Better::Lower, 0.5);
    ach_runtime_destroy(&rt);
    return 0;
}
