// Every family is reached as a game's microcode would reach it, and its initialisation installs
// its own command numbers.
#include <gtest/gtest.h>

#include "GBI.h"
#include "uCodes/F3D.h"
#include "ucode_fixture.h"

using ucode::Machine;

namespace
{

// Runs a minimal list under many microcodes and checks what each one's initialisation leaves in
// the globals: the command numbers, the stack size and the handler table, along with the type the
// machine detected. A Selection row says how a microcode is presented, by version text or, when
// the text is empty, by checksum, and then gives the expected values. The second test changes
// family on a single machine to show that the earlier family's entries are replaced.
struct Selection
{
    const char *name;
    std::string text; // empty: by checksum
    u32 crc;
    u32 type;
    u32 tri1, tri2, quad, rdpHalf1, stackSize;
};

} // namespace

TEST(MicrocodeFamilies, EachFamilyIsFoundAndInstallsItsNumbers)
{
    // 0xFFFFFFFF marks a number the family leaves unset: the L3DEX and S2DEX rows, for instance,
    // expect no triangle or quad command.
    const Selection cases[] = {
        {"F3D", "RSP SW Version: 2.0D, 04-01-96", 0, F3D, 0xBF, 0xFFFFFFFF, 0xB5, 0xB4, 10},
        {"F3DEX", ucode::gfxText("F3DEX", "1.23"), 0, F3DEX, 0xBF, 0xB1, 0xB5, 0xB4, 18},
        {"F3DEX2", ucode::gfxText("F3DEX", "fo 2.06H"), 0, F3DEX2, 0x05, 0x06, 0x07, 0xE1, 18},
        {"F3DZEX2 with hardware lighting", ucode::gfxText("F3DZEX.NoN", "fo 2.06H"), 0, F3DZEX2_HWL,
         0x05, 0x06, 0x07, 0xE1, 18},
        {"F3DTEXA", ucode::gfxText("F3DTEX/A", "1.23"), 0, F3DTEXA, 0xBF, 0xB1, 0xFFFFFFFF, 0xB4,
         18},
        {"F3DAM", ucode::gfxText("F3DAM", "fo 2.06"), 0, F3DAM, 0x05, 0x06, 0x07, 0xE1, 18},
        {"F3DFLX2", ucode::gfxText("F3DFLX", "fo 2.06"), 0, F3DFLX2, 0x05, 0x06, 0x07, 0xE1, 18},
        {"L3DEX", ucode::gfxText("L3DEX", "1.23"), 0, L3DEX, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
         0xB4, 18},
        {"L3DEX2", ucode::gfxText("L3DEX", "2.08"), 0, L3DEX2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
         0xE1, 18},
        {"S2DEX", ucode::gfxText("S2DEX", "1.07"), 0, S2DEX, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
         0xB4, 18},
        {"S2DEX2", ucode::gfxText("S2DEX", "2.05"), 0, S2DEX2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
         0xE1, 18},
        {"ZSort", ucode::gfxText("ZSortp", "0.33"), 0, ZSortp, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
         0xB4, 10},
        {"F3DDKR", "", 0x6E6FC893, F3DDKR, 0xFFFFFFFF, 0xFFFFFFFF, 0xB5, 0xB3, 10},
        {"F3DJFG", "", 0xBDE9D1FB, F3DJFG, 0xFFFFFFFF, 0xFFFFFFFF, 0xB5, 0xB3, 10},
        {"F3DGOLDEN", "", 0x302BCA09, F3DGOLDEN, 0xBF, 0xFFFFFFFF, 0xB5, 0xB4, 10},
        {"F3DPD", "", 0x1C4F7869, F3DPD, 0xBF, 0xFFFFFFFF, 0xB5, 0xB4, 10},
        {"F3DBETA", "", 0x94C4C833, F3DBETA, 0xBF, 0xB1, 0xB5, 0xB3, 10},
        {"F3DSETA", "", 0x2EDEE7BE, F3DSETA, 0xBF, 0xFFFFFFFF, 0xB5, 0xB3, 10},
        {"L3D", "", 0x771CE0C4, L3D, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xB3, 10},
        {"F3DEX2CBFD", "", 0x1B4ACE88, F3DEX2CBFD, 0x05, 0x06, 0x07, 0xE1, 18},
        {"F3DEX2ACCLAIM", "", 0xE44DF568, F3DEX2ACCLAIM, 0x05, 0x06, 0x07, 0xE1, 18},
        {"S2DEX 1.05", "", 0x9DF31081, S2DEX_1_05, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xB4, 18},
        {"ZSortBOSS", "", 0x553538CC, ZSortBOSS, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xE1, 10},
        {"Turbo3D", "", 0x2BDCFC8A, Turbo3D, 0xBF, 0xFFFFFFFF, 0xB5, 0xB4, 10},
        {"T3DUX", "", 0xBAD437F2, T3DUX, 0xBF, 0xFFFFFFFF, 0xB5, 0xB4, 10},
        {"F5Rogue", "", 0xDA51CCDB, F5Rogue, 0xBF, 0xB4, 0xFFFFFFFF, 0xFFFFFFFF, 10},
        {"F5Indi_Naboo", "", 0x23FEF05F, F5Indi_Naboo, 0xBF, 0xB4, 0xFFFFFFFF, 0xFFFFFFFF, 10},
    };
    for (const Selection &c : cases)
    {
        Machine m;
        // Whatever ran before, the numbers a family leaves unset read as "no such command".
        G_RDPHALF_1 = 0xFFFFFFFF;
        // Two end commands let one list serve all rows: F3DEX2 numbering ends at 0xDF, while F3D
        // numbering goes on to the 0xB8.
        m.commands(0x1000, {{0xDF000000, 0}, {0xB8000000, 0}});
        if (c.text.empty())
        {
            m.useChecksum(c.crc);
        }
        else
        {
            m.useVersionText(c.text);
        }
        m.runTask(0x1000);
        EXPECT_EQ(m.microcodeType(), c.type) << c.name;
        EXPECT_EQ(G_TRI1, c.tri1) << c.name;
        EXPECT_EQ(G_TRI2, c.tri2) << c.name;
        EXPECT_EQ(G_QUAD, c.quad) << c.name;
        // The two F5 rows expect the value preset above. They come after T3DUX, whose 0xB4 would
        // otherwise still be here, and in the F5 families 0xB4 is the second triangle command
        // instead.
        EXPECT_EQ(G_RDPHALF_1, c.rdpHalf1) << c.name;
        EXPECT_EQ(GBI.PCStackSize, c.stackSize) << c.name;
    }
}

TEST(MicrocodeFamilies, ChangingFamilyRebuildsTheTable)
{
    Machine m;
    m.commands(0x1000, {{0xDF000000, 0}, {0xB8000000, 0}});
    m.useVersionText(ucode::gfxText("F3DEX", "fo 2.06"));
    m.runTask(0x1000);
    // Kept from the F3DEX2 run, where 0x05 is the triangle command, because the next run rewrites
    // the shared table.
    const GBIFunc f3dex2Tri1 = GBI.cmd[0x05];
    m.useVersionText("RSP SW Version: 2.0D, 04-01-96");
    m.runTask(0x1000);
    // A fatal check, since the table entries below mean nothing unless F3D was really selected.
    ASSERT_EQ(m.microcodeType(), static_cast<u32>(F3D));
    EXPECT_NE(GBI.cmd[0x05], f3dex2Tri1);
    EXPECT_EQ(GBI.cmd[0x05], &F3D_Reserved1);
    EXPECT_EQ(GBI.cmd[0xBF], &F3D_Tri1);
    // F3DEX2 had set this to 0x06; F3D has no such command, so the old number must not linger.
    EXPECT_EQ(G_TRI2, 0xFFFFFFFFu);
}
