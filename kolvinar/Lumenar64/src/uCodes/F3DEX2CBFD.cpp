// F3DEX2CBFD: F3DEX2 with its own vertex loader and lights, four-triangle commands and vertex
// coordinate modifiers.
#include "F3DEX2.h"
#include "gSP.h"

// Overlays the F3DEX2 table with handlers that keep extra state in gSP.cbfd: coordinate modifiers,
// the address of the vertex normals and the lighting mode. The move-word and move-memory handlers
// replace their F3DEX2 counterparts completely, so an index they do not list is ignored. Init
// installs the base table, then these rows, then one handler across sixteen opcodes.
void F3DEX2CBFD_Vtx(u32 w0, u32 w1)
{
    const u32 n = (w0 >> 12) & 0xFF;
    gSPCBFDVertex(w1, n, ((w0 >> 1) & 0x7F) - n);
}

void F3DEX2CBFD_Tri4(u32 w0, u32 w1)
{
    // Bits 23-27 of w0 take in the low four bits of the opcode.
    gSP4Triangles((w0 >> 23) & 0x1F, (w0 >> 18) & 0x1F,
                  (((w0 >> 15) & 0x7) << 2) | ((w1 >> 30) & 0x3), (w0 >> 10) & 0x1F,
                  (w0 >> 5) & 0x1F, w0 & 0x1F, (w1 >> 25) & 0x1F, (w1 >> 20) & 0x1F,
                  (w1 >> 15) & 0x1F, (w1 >> 10) & 0x1F, (w1 >> 5) & 0x1F, w1 & 0x1F);
}

namespace
{

void setCoordMod(u32 index, f32 value)
{
    // An index from the command's bits may pass the 16 modifiers; such stores are dropped.
    if (index < 16)
    {
        gSP.cbfd.vertexCoordMod[index] = value;
    }
}

f32 coordMod(u32 index)
{
    // Reads past the array give 0, so a sum over such an index stays defined.
    return index < 16 ? gSP.cbfd.vertexCoordMod[index] : 0.0f;
}

} // namespace

void F3DEX2CBFD_MoveWord(u32 w0, u32 w1)
{
    switch ((w0 >> 16) & 0xFF)
    {
        case 2:
            // Lights take 48 bytes each here, twice the F3DEX2 size.
            gSPNumLights(static_cast<s32>(w1 / 48));
            break;
        case 4:
            gSPClipRatio(w1);
            break;
        case 6:
            // The segment number is the 4-bit field of the other families.
            gSPSegment(static_cast<s32>((w0 >> 2) & 0x0F), static_cast<s32>(w1 & 0x00FFFFFF));
            break;
        case 8:
            gSPFogFactor(static_cast<s16>(w1 >> 16), static_cast<s16>(w1 & 0xFFFF));
            break;
        case 14:
            gSPPerspNormalize(static_cast<u16>(w1 & 0xFFFF));
            break;
        case 16:
        {
            if ((w0 & 8) != 0)
            {
                break;
            }
            // i is the first of two neighbouring modifiers; the high half of w1 goes to i and the
            // low half to i + 1.
            const u32 i = (w0 >> 1) & 3;
            const u32 hi = w1 >> 16;
            const u32 lo = w1 & 0xFFFF;
            switch ((w0 >> 4) & 3)
            {
                // Whole parts go to slots from 0, signed.
                case 0:
                    setCoordMod(i, static_cast<s16>(hi));
                    setCoordMod(i + 1, static_cast<s16>(lo));
                    break;
                case 1:
                    // Fractions go to slots from 4, unsigned, and the sums to slots from 12. The
                    // sums are made only here, so the whole parts must arrive first: 5 and then
                    // 0x8000 give 5.5.
                    setCoordMod(i + 4, hi / 65536.0f);
                    setCoordMod(i + 5, lo / 65536.0f);
                    setCoordMod(i + 12, coordMod(i) + coordMod(i + 4));
                    setCoordMod(i + 13, coordMod(i + 1) + coordMod(i + 5));
                    break;
                case 2:
                    setCoordMod(i + 8, static_cast<s16>(hi));
                    setCoordMod(i + 9, static_cast<s16>(lo));
                    break;
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
}

void F3DEX2CBFD_MoveMem(u32 w0, u32 w1)
{
    switch (w0 & 0xFF)
    {
        case 8:
            gSPViewport(w1);
            break;
        case 10:
        {
            // Taking w0 from bit 5 yields the byte offset directly. Records are 48 bytes: offsets
            // 0 and 48 are look-at 0 and 1, and 96 is light 0.
            const u32 offset = (w0 >> 5) & 0x3FFF;
            const u32 n = offset / 48;
            if (offset <= 95)
            {
                gSPLookAt(w1, n);
            }
            else
            {
                gSPLightCBFD(w1, static_cast<s32>(n) - 2);
            }
            break;
        }
        case 14:
            // Index 14 sets the base address of the normals here, not a forced matrix, so no
            // following command is skipped.
            gSP.cbfd.vertexNormalBase = GBI_Resolve(w1);
            break;
        default:
            break;
    }
}

void F3DEX2CBFD_SwitchLightingMode(u32, u32)
{
    // Opcode 0xDD loads microcode in F3DEX2 but only sets this flag here; w0 and w1 are unused.
    gSP.cbfd.advancedLighting = true;
}

void F3DEX2CBFD_Init()
{
    F3DEX2_InstallTable();
    static const GBICommand rows[] = {
        {&G_VTX, 0x01, F3DEX2CBFD_Vtx},
        {&G_MOVEWORD, 0xDB, F3DEX2CBFD_MoveWord},
        {&G_MOVEMEM, 0xDC, F3DEX2CBFD_MoveMem},
        {&G_LOAD_UCODE, 0xDD, F3DEX2CBFD_SwitchLightingMode},
    };
    GBI_Install(rows);
    // The low four opcode bits belong to the first vertex index, so any opcode from 0x10 to 0x1F
    // can be this command: w0 0x1F800000 starts with vertex 31.
    for (u32 op = 0x10; op <= 0x1F; ++op)
    {
        GBI.cmd[op] = F3DEX2CBFD_Tri4;
    }
}
