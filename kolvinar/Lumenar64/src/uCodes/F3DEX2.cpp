// The F3DEX2 decoder: geometry commands at 0x01-0x08, state commands at 0xD3-0xE3.
#include "F3DEX2.h"

#include "RSP.h"
#include "gDP.h"
#include "gSP.h"

// Decodes a numbering in which many fields moved from w1 to w0, and reuses F3D and F3DEX handlers
// where the layout is the same. F3DEX2_InstallTable sets the F3DEX2 flags before the table goes
// in, and F3DEX2_Mtx depends on them for the push bit. Variants call it too and then overlay their
// own rows. A few handlers leave state in gSP for later commands, such as the DMA address and the
// matrix-changed flag.
void F3DEX2_Vtx(u32 w0, u32 w1)
{
    const u32 n = (w0 >> 12) & 0xFF;
    // Bits 1-7 hold the index one past the last vertex.
    gSPVertex(w1, n, ((w0 >> 1) & 0x7F) - n);
}

void F3DEX2_Tri1(u32 w0, u32)
{
    gSP1Triangle((w0 >> 17) & 0x7F, (w0 >> 9) & 0x7F, (w0 >> 1) & 0x7F);
}

void F3DEX2_Quad(u32 w0, u32 w1)
{
    // The two triangles are packed in w0 and w1 exactly as in a double-triangle command.
    F3DEX_Tri2(w0, w1);
}

void F3DEX2_Line3D(u32, u32) {}

void F3DEX2_Special_1(u32 w0, u32 w1)
{
    // One opcode serves two commands, and the current microcode's combineMatrices flag decides.
    // With no current microcode it is taken as a counted display list.
    if (GBI.m_pCurrent != nullptr && GBI.m_pCurrent->combineMatrices)
    {
        gSPCombineMatrices(w0 & 0xFF);
    }
    else
    {
        gSPDlistCount(w0 & 0xFF, w1);
    }
}

void F3DEX2_Special_2(u32, u32) {}

void F3DEX2_Special_3(u32, u32) {}

void F3DEX2_DMAIO(u32, u32 w1)
{
    gSP.DMAIO_address = GBI_Resolve(w1);
}

void F3DEX2_Texture(u32 w0, u32 w1)
{
    gSPTexture(static_cast<f32>((w1 >> 16) & 0xFFFF) / 65536.0f,
               static_cast<f32>(w1 & 0xFFFF) / 65536.0f, (w0 >> 11) & 0x07, (w0 >> 8) & 0x07,
               (w0 >> 1) & 0x7F);
}

void F3DEX2_PopMtx(u32, u32 w1)
{
    // w1 is a byte count at 64 bytes per matrix: 128 pops two.
    gSPPopMatrixN(0, w1 >> 6);
}

void F3DEX2_GeometryMode(u32 w0, u32 w1)
{
    // The low 24 bits of w0 mark the mode bits to keep. Inverted they become the bits to clear,
    // and w1 holds those to set; w0 0xD9FFFFFF clears none of the low 24.
    gSPGeometryMode(~(w0 & 0x00FFFFFF), w1);
}

void F3DEX2_Mtx(u32 w0, u32 w1)
{
    // The push bit is stored inverted.
    gSPMatrix(w1, static_cast<u8>((w0 & 0xFF) ^ G_MTX_PUSH));
}

void F3DEX2_MoveWord(u32 w0, u32 w1)
{
    const u32 offset = w0 & 0xFFFF;
    switch ((w0 >> 16) & 0xFF)
    {
        case 0:
            gSPInsertMatrix(offset, w1);
            break;
        case 2:
            // Lights take 24 bytes each here, so 48 means two lights.
            gSPNumLights(static_cast<s32>(w1 / 24));
            break;
        case 4:
            gSPClipRatio(w1);
            break;
        case 6:
            // As in F3D the offset is four times the segment number, but it starts at bit 0 of w0:
            // 0x18 gives segment 6.
            gSPSegment(static_cast<s32>((w0 >> 2) & 0x0F), static_cast<s32>(w1 & 0x00FFFFFF));
            break;
        case 8:
            gSPFogFactor(static_cast<s16>(w1 >> 16), static_cast<s16>(w1 & 0xFFFF));
            break;
        case 10:
            gSPLightColor(offset / 24 + 1, w1);
            break;
        case 12:
            // A forced matrix: the combined matrix loaded by MoveMem 14 stays in force while w1 is
            // set.
            if (w1 != 0)
            {
                // With the flag clear, the combined matrix is not marked for rebuilding from the
                // modelview and projection matrices.
                gSP.changed &= ~CHANGED_MATRIX;
            }
            else
            {
                gSP.changed |= CHANGED_MATRIX;
            }
            break;
        case 14:
            gSPPerspNormalize(static_cast<u16>(w1 & 0xFFFF));
            break;
        default:
            break;
    }
}

void F3DEX2_MoveMem(u32 w0, u32 w1)
{
    // The offset is stored in units of 8 bytes.
    const u32 offset = ((w0 >> 8) & 0xFF) * 8;
    switch (w0 & 0xFF)
    {
        case 8:
            gSPViewport(w1);
            break;
        case 10:
        {
            // Records are 24 bytes: offsets 0 and 24 are look-at 0 and 1, and offset 48 gives n =
            // 2, which is light 1.
            const u32 n = offset / 24;
            if (offset <= 47)
            {
                gSPLookAt(w1, n);
            }
            else
            {
                gSPLight(w1, static_cast<s32>(n) - 1);
            }
            break;
        }
        case 14:
            gSPForceMatrix(w1);
            // Skips the one 8-byte command that follows.
            RSP.PC[RSP.PCi] += 8;
            break;
        default:
            break;
    }
}

namespace
{

// Length and shift of an F3DEX2 other-mode command: the shift counts from the top bit and is
// never negative; lengths up to 256 reach the renderer's mask, which bounds them.
void otherModeFields(u32 w0, u32 &length, u32 &shift)
{
    length = (w0 & 0xFF) + 1;
    // Computed signed, since an unsigned difference would wrap instead of going below zero. Length
    // byte 1 and shift byte 28 give length 2 and shift 32 - 28 - 2 = 2.
    const s32 s = 32 - static_cast<s32>((w0 >> 8) & 0xFF) - static_cast<s32>(length);
    shift = s < 0 ? 0 : static_cast<u32>(s);
}

} // namespace

void F3DEX2_SetOtherMode_L(u32 w0, u32 w1)
{
    u32 length, shift;
    otherModeFields(w0, length, shift);
    gSPSetOtherMode_L(length, shift, w1);
}

void F3DEX2_SetOtherMode_H(u32 w0, u32 w1)
{
    u32 length, shift;
    otherModeFields(w0, length, shift);
    gSPSetOtherMode_H(length, shift, w1);
}

const GBICommand F3DEX2_Commands[] = {
    {&G_VTX, 0x01, F3DEX2_Vtx},
    {&G_MODIFYVTX, 0x02, F3DEX_ModifyVtx},
    {&G_CULLDL, 0x03, F3DEX_CullDL},
    {&G_BRANCH_Z, 0x04, F3DEX_Branch_Z},
    {&G_TRI1, 0x05, F3DEX2_Tri1},
    {&G_TRI2, 0x06, F3DEX_Tri2},
    {&G_QUAD, 0x07, F3DEX2_Quad},
    {&G_LINE3D, 0x08, F3DEX2_Line3D},
    {&G_SPECIAL_3, 0xD3, F3DEX2_Special_3},
    {&G_SPECIAL_2, 0xD4, F3DEX2_Special_2},
    {&G_SPECIAL_1, 0xD5, F3DEX2_Special_1},
    {&G_DMA_IO, 0xD6, F3DEX2_DMAIO},
    {&G_TEXTURE, 0xD7, F3DEX2_Texture},
    {&G_POPMTX, 0xD8, F3DEX2_PopMtx},
    {&G_GEOMETRYMODE, 0xD9, F3DEX2_GeometryMode},
    {&G_MTX, 0xDA, F3DEX2_Mtx},
    {&G_MOVEWORD, 0xDB, F3DEX2_MoveWord},
    {&G_MOVEMEM, 0xDC, F3DEX2_MoveMem},
    {&G_LOAD_UCODE, 0xDD, F3DEX_Load_uCode},
    {&G_DL, 0xDE, F3D_DList},
    {&G_ENDDL, 0xDF, F3D_EndDL},
    {&G_SPNOOP, 0xE0, F3D_SPNoOp},
    {&G_RDPHALF_1, 0xE1, F3D_RDPHalf_1},
    {&G_SETOTHERMODE_L, 0xE2, F3DEX2_SetOtherMode_L},
    {&G_SETOTHERMODE_H, 0xE3, F3DEX2_SetOtherMode_H},
    {&G_RDPHALF_2, 0xF1, F3D_RDPHalf_2},
};
const size_t F3DEX2_CommandCount = sizeof(F3DEX2_Commands) / sizeof(F3DEX2_Commands[0]);

void F3DEX2_InstallTable()
{
    // The flags and depth are set first; rows installed by a variant must come after this call, or
    // the table would overwrite them.
    GBI_BeginInit(true, 18);
    GBI_Install(F3DEX2_Commands, F3DEX2_CommandCount);
}

void F3DEX2_Init()
{
    F3DEX2_InstallTable();
}
