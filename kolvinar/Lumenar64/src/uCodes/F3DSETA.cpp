// F3DSETA: F3D with the two-part command halves one opcode lower and a move-word indexed by its
// second byte.
#include "F3D.h"
#include "gSP.h"

// Installs the F3D rows, then five of its own; the move-word row decodes its index and operands
// itself and passes them to the gSP state setters.
void F3DSETA_Perpnorm(u32, u32 w1)
{
    gSPPerspNormalize(static_cast<u16>(w1 & 0xFFFF));
}

void F3DSETA_MoveWord(u32 w0, u32 w1)
{
    switch ((w0 >> 8) & 0xFF)
    {
        case 0:
            // The count is packed as an address offset of 32 bytes per light plus one extra, so
            // 0x80000060 gives 3 - 1 = 2 lights.
            gSPNumLights(static_cast<s32>(((w1 - 0x80000000u) >> 5) - 1));
            break;
        case 2:
            gSPClipRatio(w1);
            break;
        case 4:
            gSPSegment(static_cast<s32>((w0 >> 10) & 0x0F), static_cast<s32>(w1 & 0x00FFFFFF));
            break;
        case 6:
            gSPFogFactor(static_cast<s16>(w1 >> 16), static_cast<s16>(w1 & 0xFFFF));
            break;
        case 8:
        {
            const u32 offset = w0 & 0xFF;
            // Colours are taken at the start of a 32-byte light record and other offsets are
            // ignored; offset 0x20 sets light 2.
            if ((offset & 0x1F) == 0)
            {
                gSPLightColor(offset / 0x20 + 1, w1);
            }
            break;
        }
        default:
            break;
    }
}

void F3DSETA_Init()
{
    GBI_BeginInit(false, 10);
    GBI_Install(F3D_Commands, F3D_CommandCount);
    static const GBICommand rows[] = {
        {&G_RDPHALF_CONT, 0xB1, F3D_RDPHalf_Cont}, {&G_RDPHALF_2, 0xB2, F3D_RDPHalf_2},
        {&G_RDPHALF_1, 0xB3, F3D_RDPHalf_1},       {&G_PERSPNORM, 0xB4, F3DSETA_Perpnorm},
        {&G_MOVEWORD, 0xBC, F3DSETA_MoveWord},
    };
    GBI_Install(rows);
}
