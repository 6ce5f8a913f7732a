// F3DEX2ACCLAIM: F3DEX2 with 16-byte lights behind the look-at records.
#include "F3DEX2.h"
#include "RSP.h"
#include "gSP.h"

void F3DEX2ACCLAIM_MoveMem(u32 w0, u32 w1)
{
    const u32 offset = ((w0 >> 8) & 0xFF) * 8;
    switch (w0 & 0xFF)
    {
        case 8:
            gSPViewport(w1);
            break;
        case 10:
            if (offset > 72)
            {
                // Lights from offset 96, numbered from 2; offsets 80 and 88 give an index that
                // names no light.
                gSPLightAcclaim(w1, static_cast<s32>(((offset - 96) >> 4) + 2));
            }
            else
            {
                const u32 n = offset / 24;
                if (offset <= 47)
                {
                    gSPLookAt(w1, n);
                }
                else
                {
                    gSPLight(w1, static_cast<s32>(n) - 1);
                }
            }
            break;
        case 14:
            gSPForceMatrix(w1);
            RSP.PC[RSP.PCi] += 8;
            break;
        default:
            break;
    }
}

void F3DEX2ACCLAIM_Init()
{
    F3DEX2_InstallTable();
    static const GBICommand rows[] = {{&G_MOVEMEM, 0xDC, F3DEX2ACCLAIM_MoveMem}};
    GBI_Install(rows);
}
