// L3DEX2: F3DEX2 with lines in place of triangles: a line command, and triangle commands that
// draw their triangles' edges as lines of the line command's width 0.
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

namespace
{

void l3dex2Triangle(u32 w)
{
    gSPWireTriangle(static_cast<s32>((w >> 17) & 0x7F), static_cast<s32>((w >> 9) & 0x7F),
                    static_cast<s32>((w >> 1) & 0x7F), 1);
}

} // namespace

void L3DEX2_Tri1(u32 w0, u32)
{
    l3dex2Triangle(w0);
}

void L3DEX2_Tri2(u32 w0, u32 w1)
{
    l3dex2Triangle(w0);
    l3dex2Triangle(w1);
}

void L3DEX2_Init()
{
    F3DEX2_InstallTable();
    // The triangle commands are no triangles here (nothing batches them); the quadrangle is two
    // triangles, as in F3DEX2.
    G_TRI1 = G_TRI2 = G_QUAD = 0xFFFFFFFF;
    static const GBICommand rows[] = {{&G_LINE3D, 0x08, L3DEX2_Line3D},
                                      {nullptr, 0x05, L3DEX2_Tri1},
                                      {nullptr, 0x06, L3DEX2_Tri2},
                                      {nullptr, 0x07, L3DEX2_Tri2}};
    GBI_Install(rows);
}
