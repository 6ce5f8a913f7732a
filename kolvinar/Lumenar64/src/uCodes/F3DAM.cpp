// F3DAM: F3DEX2 with its own vertex loader, texture scale and move-word entries.
#include "F3DEX2.h"
#include "gSP.h"

// Lays three handlers over the F3DEX2 table, so the remaining opcodes decode as F3DEX2 does. The
// texture command passes a scale of 1.0 to gSPTexture and keeps its raw scale word in gSP, where
// two move-word entries also store scales.
void F3DAM_Vtx(u32 w0, u32 w1)
{
    const u32 n = (w0 >> 12) & 0xFF;
    gSPF3DAMVertex(w1, n, ((w0 >> 1) & 0x7F) - n);
}

void F3DAM_Texture(u32 w0, u32 w1)
{
    gSP.textureCoordScaleOrg = w1;
    gSPTexture(1.0f, 1.0f, (w0 >> 11) & 0x07, (w0 >> 8) & 0x07, (w0 >> 1) & 0x7F);
}

void F3DAM_MoveWord(u32 w0, u32 w1)
{
    // Only index 8 is decoded here, with the low byte choosing the entry.
    if (((w0 >> 16) & 0xFF) != 8)
    {
        F3DEX2_MoveWord(w0, w1);
        return;
    }
    switch (w0 & 0xFF)
    {
        case 0x00:
            gSPFogFactor(static_cast<s16>(w1 >> 16), static_cast<s16>(w1 & 0xFFFF));
            break;
        case 0x0C:
            gSP.textureCoordScale[0] = w1;
            break;
        case 0x10:
            gSP.textureCoordScale[1] = w1;
            break;
        default:
            break;
    }
}

void F3DAM_Init()
{
    F3DEX2_InstallTable();
    static const GBICommand rows[] = {
        {&G_VTX, 0x01, F3DAM_Vtx},
        {&G_TEXTURE, 0xD7, F3DAM_Texture},
        {&G_MOVEWORD, 0xDB, F3DAM_MoveWord},
    };
    GBI_Install(rows);
}
