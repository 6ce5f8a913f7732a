// L3D and L3DEX: F3D and F3DEX with lines in place of triangles: a line command, and triangle
// commands that draw their triangles' edges.
#include "F3DEX.h"
#include "gSP.h"

// Draws lines and triangle outlines in place of filled triangles, for two command encodings. The
// L3D handlers divide index bytes by 10, while the L3DEX ones take 7-bit fields that skip the low
// bit. Each init function installs a base command table first and then its own line and triangle
// rows.
void L3D_Line3D(u32, u32 w1)
{
    const s32 first = static_cast<s32>(((w1 >> 16) & 0xFF) / 10);
    const s32 second = static_cast<s32>(((w1 >> 8) & 0xFF) / 10);
    const s32 width = static_cast<s32>(w1 & 0xFF);
    const s32 flag = static_cast<s32>((w1 >> 24) & 0xFF);
    if (width == 0)
    {
        gSPLine3D(first, second, flag);
    }
    else
    {
        gSPLineW3D(first, second, width, flag);
    }
}

// The index bytes hold twice the slot number, so 0x0C means slot 6. A width of 0 selects the plain
// line call.
void L3DEX_Line3D(u32, u32 w1)
{
    const s32 first = static_cast<s32>((w1 >> 17) & 0x7F);
    const s32 second = static_cast<s32>((w1 >> 9) & 0x7F);
    const s32 width = static_cast<s32>(w1 & 0xFF);
    if (width == 0)
    {
        gSPLine3D(first, second, 0);
    }
    else
    {
        gSPLineW3D(first, second, width, 0);
    }
}

void L3D_Tri1(u32, u32 w1)
{
    gSPWireTriangle(static_cast<s32>(((w1 >> 16) & 0xFF) / 10),
                    static_cast<s32>(((w1 >> 8) & 0xFF) / 10), static_cast<s32>((w1 & 0xFF) / 10),
                    0);
}

namespace
{

// One packed triangle word, used once by the single command and twice by the double one.
void l3dexTriangle(u32 w)
{
    gSPWireTriangle(static_cast<s32>((w >> 17) & 0x7F), static_cast<s32>((w >> 9) & 0x7F),
                    static_cast<s32>((w >> 1) & 0x7F), 0);
}

} // namespace

void L3DEX_Tri1(u32, u32 w1)
{
    l3dexTriangle(w1);
}

void L3DEX_Tri2(u32 w0, u32 w1)
{
    l3dexTriangle(w0);
    l3dexTriangle(w1);
}

void L3D_Init()
{
    GBI_BeginInit(false, 10);
    // This must come before the assignment below, which would otherwise be undone by the table's
    // own triangle opcode. The null name in the 0xBF row leaves G_TRI1 disabled.
    GBI_Install(F3D_Commands, F3D_CommandCount);
    // The triangle command is no triangle here (nothing batches it).
    G_TRI1 = G_QUAD = 0xFFFFFFFF;
    static const GBICommand rows[] = {{&G_LINE3D, 0xB5, L3D_Line3D}, {nullptr, 0xBF, L3D_Tri1}};
    GBI_Install(rows);
}

void L3DEX_Init()
{
    GBI_BeginInit(false, 18);
    // The list leaves out 0xB1, 0xB5 and 0xBF, which the rows below supply.
    GBI_InstallOpcodes(F3DEX_Commands, F3DEX_CommandCount,
                       {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0xAF, 0xB0,
                        0xB2, 0xB3, 0xB4, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE});
    static const GBICommand rows[] = {
        {&G_LINE3D, 0xB5, L3DEX_Line3D}, {nullptr, 0xB1, L3DEX_Tri2}, {nullptr, 0xBF, L3DEX_Tri1}};
    GBI_Install(rows);
}
