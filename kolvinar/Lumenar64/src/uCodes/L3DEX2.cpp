// L3DEX2: F3DEX2 with lines in place of triangles.
#include "F3DEX2.h"
#include "gSP.h"

void L3DEX2_Line3D(u32 w0, u32)
{
    const s32 first = static_cast<s32>((w0 >> 17) & 0x7F);
    const s32 second = static_cast<s32>((w0 >> 9) & 0x7F);
    const s32 width = static_cast<s32>(((w0 & 0xFF) + 1) & 0xFF);
    if (width == 0)
    {
        gSPLine3D(first, second, 0);
    }
    else
    {
        gSPLineW3D(first, second, width, 0);
    }
}

void L3DEX2_Init()
{
    F3DEX2_InstallTable();
    GBI_Uninstall({0x05, 0x06, 0x07});
    G_TRI1 = G_TRI2 = G_QUAD = 0xFFFFFFFF;
    static const GBICommand rows[] = {{&G_LINE3D, 0x08, L3DEX2_Line3D}};
    GBI_Install(rows);
}
