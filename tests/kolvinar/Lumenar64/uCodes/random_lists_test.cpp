// Every family on lists of its own commands with random words over random memory: each task
// returns, and every access stays inside the emulated memories (the sanitizers watch).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "GBI.h"
#include "RSP.h"
#include "uCodes/F5Indi_Naboo.h"
#include "ucode_fixture.h"

using ucode::Machine;

namespace
{

struct Family
{
    const char *name;
    std::string text;
    u32 crc;
};

u32 g_clock = 5;
u32 fixedClock()
{
    return g_clock++;
}

// How many random tasks each family runs, and the seed; QV_RANDOM_LIST_TASKS and
// QV_RANDOM_LIST_SEED change them for a longer search.
u32 fromEnvironment(const char *name, u32 fallback)
{
    const char *v = std::getenv(name);
    return v != nullptr ? static_cast<u32>(std::strtoul(v, nullptr, 0)) : fallback;
}

} // namespace

TEST(RandomLists, EveryFamilyReturnsFromRandomListsOverRandomMemory)
{
    const Family families[] = {
        {"F3D", "RSP SW Version: 2.0D, 04-01-96", 0},
        {"F3DEX", ucode::gfxText("F3DEX", "1.23"), 0},
        {"F3DEX2", ucode::gfxText("F3DEX", "fo 2.06H"), 0},
        {"F3DTEXA", ucode::gfxText("F3DTEX/A", "1.23"), 0},
        {"F3DAM", ucode::gfxText("F3DAM", "fo 2.06"), 0},
        {"F3DFLX2", ucode::gfxText("F3DFLX", "fo 2.06"), 0},
        {"F3DZEX2", ucode::gfxText("F3DZEX.NoN", "fo 2.06H"), 0},
        {"L3DEX", ucode::gfxText("L3DEX", "1.23"), 0},
        {"L3DEX2", ucode::gfxText("L3DEX", "2.08"), 0},
        {"S2DEX", ucode::gfxText("S2DEX", "1.07"), 0},
        {"S2DEX 1.03", ucode::gfxText("S2DEX  1.03", ""), 0},
        {"S2DEX2", ucode::gfxText("S2DEX", "2.05"), 0},
        {"ZSort", ucode::gfxText("ZSortp", "0.33"), 0},
        {"F3DDKR", "", 0x6E6FC893},
        {"F3DJFG", "", 0xBDE9D1FB},
        {"F3DGOLDEN", "", 0x302BCA09},
        {"F3DPD", "", 0x1C4F7869},
        {"F3DBETA", "", 0x94C4C833},
        {"F3DSETA", "", 0x2EDEE7BE},
        {"L3D", "", 0x771CE0C4},
        {"F3DEX2CBFD", "", 0x1B4ACE88},
        {"F3DEX2ACCLAIM", "", 0xE44DF568},
        {"ZSortBOSS", "", 0x553538CC},
        {"Turbo3D", "", 0x2BDCFC8A},
        {"T3DUX", "", 0xBAD437F2},
        {"F5Rogue", "", 0xDA51CCDB},
        {"F5Indi_Naboo", "", 0x23FEF05F},
    };
    F5INDI_SetClock(fixedClock);
    std::mt19937 rng(fromEnvironment("QV_RANDOM_LIST_SEED", 0x5EED));
    const u32 tasks = fromEnvironment("QV_RANDOM_LIST_TASKS", 2);
    for (const Family &f : families)
    {
        Machine m;
        if (f.text.empty())
        {
            m.useChecksum(f.crc);
        }
        else
        {
            m.useVersionText(f.text);
        }
        // Identify the family once so that its command table is known.
        m.commands(0x1000, {{0xDF000000u, 0}, {0xB8000000u, 0}});
        m.runTask(0x1000);
        std::vector<u32> opcodes;
        for (u32 op = 0; op < 256; ++op)
        {
            if (GBI.cmd[op] != GBI_Unknown)
            {
                opcodes.push_back(op);
            }
        }
        ASSERT_FALSE(opcodes.empty()) << f.name;
        for (u32 t = 0; t < tasks; ++t)
        {
            // Random memory in the low megabyte (records the commands point at), random DMEM below
            // the task header, and a list of the family's commands with random fields whose
            // addresses mostly point into that megabyte.
            // One pair in eight ends something (a display list, an RDP list, a task's records), so
            // that walks into random memory end there.
            const u32 ends[3] = {0xDF000000u, 0xB8000000u, 0};
            for (u32 a = 0x2000; a < 0x100000; a += 8)
            {
                const u32 r = rng();
                const bool end = (r & 7) == 0;
                m.w32(a, end ? ends[(r >> 3) % 3] : rng());
                m.w32(a + 4, end ? 0 : rng());
            }
            for (u32 o = 0; o < 0xFC0; o += 4)
            {
                m.dmem32(o, rng());
            }
            m.regs[Machine::SP_STATUS] = rng() & 0xFFF;
            std::vector<ucode::Command> list = ucode::frame();
            for (u32 i = 0; i < 200; ++i)
            {
                const u32 op = opcodes[rng() % opcodes.size()];
                const u32 w0 = (op << 24) | (rng() & 0x00FFFFFF);
                u32 w1 = rng();
                if ((rng() & 3) != 0)
                {
                    w1 &= 0x000FFFF8;
                }
                list.push_back({w0, w1});
            }
            list.push_back({0xDF000000u, 0});
            list.push_back({0xB8000000u, 0});
            m.commands(0x1000, list);
            recording::reset();
            m.runTask(0x1000);
        }
    }
    F5INDI_SetClock(nullptr);
}
