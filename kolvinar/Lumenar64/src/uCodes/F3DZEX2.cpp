// F3DZEX2 and F3DFLX2: F3DEX2 with a branch on w and with a look-at read from a light record.
#include "3DMath.h"
#include "F3DEX2.h"
#include "GuestMemory.h"
#include "gDP.h"
#include "gSP.h"

u32 G_BRANCH_W;

void F3DZEX2_Branch_W(u32 w0, u32 w1)
{
    gSPBranchLessW(gDP.half_1, (w0 >> 1) & 0x7F, w1);
}

void F3DFLX2_MoveMem(u32 w0, u32 w1)
{
    if ((w0 & 0xFF) != 10)
    {
        F3DEX2_MoveMem(w0, w1);
        return;
    }
    const u32 n = ((w0 >> 8) & 0xFF) * 8 / 24;
    if (n == 0)
    {
        // Below the light table: look-at 0, as F3DEX2 reads that offset.
        gSPLookAt(w1, 0);
        return;
    }
    if (n != 1)
    {
        gSPLight(w1, static_cast<s32>(n) - 1);
        return;
    }
    const u32 address = GBI_Resolve(w1);
    if (!guest::rdramFits(address, 14))
    {
        return;
    }
    gSP.lookat.xyz[0][0] = guest::rdramS16(address + 8) / 256.0f;
    gSP.lookat.xyz[0][1] = guest::rdramS16(address + 10) / 256.0f;
    gSP.lookat.xyz[0][2] = guest::rdramS16(address + 12) / 256.0f;
    gSP.lookatEnable = true;
    Normalize(gSP.lookat.xyz[0]);
    gSP.changed |= CHANGED_LOOKAT;
}

void F3DZEX2_Init()
{
    F3DEX2_InstallTable();
    static const GBICommand rows[] = {{&G_BRANCH_W, 0x04, F3DZEX2_Branch_W}};
    GBI_Install(rows);
}

void F3DFLX2_Init()
{
    F3DEX2_InstallTable();
    static const GBICommand rows[] = {{&G_MOVEMEM, 0xDC, F3DFLX2_MoveMem}};
    GBI_Install(rows);
}
