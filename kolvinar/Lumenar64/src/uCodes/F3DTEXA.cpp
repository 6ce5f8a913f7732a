// F3DTEXA: F3DEX with two commands that synthesise texture loads in place of the quadrangle and
// the display-list culling.
#include "F3DEX.h"
#include "RDP.h"

u32 G_TEXA_LOADTEX, G_TEXA_SETTILESIZE;

void F3DTTEXA_LoadTex(u32 w0, u32 w1)
{
    // A 16-bit RGBA image of width 1 at w1, loaded as a block into tile 7 from TMEM 0.
    RDP_SetTImg(0x3D100000, w1);
    RDP_SetTile(0x35100000, 0x07000000);
    RDP_LoadBlock(0x33000000, (w0 & 0x00FFFFFF) | 0x27000000);
}

void F3DTTEXA_SetTileSize(u32 w0, u32 w1)
{
    // A 4-bit colour-index render tile 0 with the line from w1's top byte.
    RDP_SetTile(0x35400000 | (((w1 >> 24) & 0xFF) << 9), w0 & 0x00FFFFFF);
    RDP_SetTileSize(0x32000000, w1 & 0x00FFFFFF);
}

void F3DTEXA_Init()
{
    GBI_BeginInit(false, 18);
    GBI_Install(F3DEX_Commands, F3DEX_CommandCount);
    G_QUAD = 0xFFFFFFFF;
    G_CULLDL = 0xFFFFFFFF;
    static const GBICommand rows[] = {
        {&G_TEXA_LOADTEX, 0xB5, F3DTTEXA_LoadTex},
        {&G_TEXA_SETTILESIZE, 0xBE, F3DTTEXA_SetTileSize},
    };
    GBI_Install(rows);
}
