// The F3DEX decoder: F3D's numbering with doubled vertex indices, double triangles, vertex
// modification, a depth branch and microcode loads.
#include "F3DEX.h"

#include "gDP.h"
#include "gSP.h"

// Decodes indices stored doubled, which is why the shifts are one bit more than the byte
// positions: w0 0x04041000 loads 4 vertices from slot 2. F3DEX_Branch_Z and F3DEX_Load_uCode need
// a second address, which an earlier G_RDPHALF_1 command leaves in gDP.half_1. The handlers that
// F3D and F3DEX have in common come straight from F3D.
void F3DEX_Vtx(u32 w0, u32 w1)
{
    gSPVertex(w1, (w0 >> 10) & 0x3F, (w0 >> 17) & 0x7F);
}

void F3DEX_Tri1(u32, u32 w1)
{
    gSP1Triangle((w1 >> 17) & 0x7F, (w1 >> 9) & 0x7F, (w1 >> 1) & 0x7F);
}

void F3DEX_Quad(u32, u32 w1)
{
    gSP1Quadrangle((w1 >> 25) & 0x7F, (w1 >> 17) & 0x7F, (w1 >> 9) & 0x7F, (w1 >> 1) & 0x7F);
}

void F3DEX_ModifyVtx(u32 w0, u32 w1)
{
    // Bits 16-23 name the field to change and bits 1-15 the vertex, unlike F3D's move-word form,
    // which derives both from one byte offset.
    gSPModifyVertex((w0 >> 1) & 0x7FFF, (w0 >> 16) & 0xFF, w1);
}

void F3DEX_CullDL(u32 w0, u32 w1)
{
    gSPCullDisplayList((w0 >> 1) & 0x7FFF, (w1 >> 1) & 0x7FFF);
}

void F3DEX_Branch_Z(u32 w0, u32 w1)
{
    gSPBranchLessZ(gDP.half_1, (w0 >> 1) & 0x7FF, (w1 >> 16) & 0xFFFF);
}

void F3DEX_Tri2(u32 w0, u32 w1)
{
    gSP2Triangles((w0 >> 17) & 0x7F, (w0 >> 9) & 0x7F, (w0 >> 1) & 0x7F, 0, (w1 >> 17) & 0x7F,
                  (w1 >> 9) & 0x7F, (w1 >> 1) & 0x7F, 0);
}

void F3DEX_Load_uCode(u32 w0, u32 w1)
{
    // The low half of w0 holds the size less one: 0x07FF gives 0x800.
    gSPLoadUcodeEx(w1, gDP.half_1, static_cast<u16>((w0 + 1) & 0xFFFF));
}

// Opcode 0xB2 modifies a vertex here, whereas in the F3D table it is G_RDPHALF_CONT; 0xAF to 0xB1
// are additions.
const GBICommand F3DEX_Commands[] = {
    {&G_SPNOOP, 0x00, F3D_SPNoOp},
    {&G_MTX, 0x01, F3D_Mtx},
    {&G_RESERVED0, 0x02, F3D_Reserved0},
    {&G_MOVEMEM, 0x03, F3D_MoveMem},
    {&G_VTX, 0x04, F3DEX_Vtx},
    {&G_RESERVED1, 0x05, F3D_Reserved1},
    {&G_DL, 0x06, F3D_DList},
    {&G_RESERVED2, 0x07, F3D_Reserved2},
    {&G_RESERVED3, 0x08, F3D_Reserved3},
    {&G_SPRITE2D_BASE, 0x09, F3D_Sprite2D_Base},
    {&G_LOAD_UCODE, 0xAF, F3DEX_Load_uCode},
    {&G_BRANCH_Z, 0xB0, F3DEX_Branch_Z},
    {&G_TRI2, 0xB1, F3DEX_Tri2},
    {&G_MODIFYVTX, 0xB2, F3DEX_ModifyVtx},
    {&G_RDPHALF_2, 0xB3, F3D_RDPHalf_2},
    {&G_RDPHALF_1, 0xB4, F3D_RDPHalf_1},
    {&G_QUAD, 0xB5, F3DEX_Quad},
    {&G_CLEARGEOMETRYMODE, 0xB6, F3D_ClearGeometryMode},
    {&G_SETGEOMETRYMODE, 0xB7, F3D_SetGeometryMode},
    {&G_ENDDL, 0xB8, F3D_EndDL},
    {&G_SETOTHERMODE_L, 0xB9, F3D_SetOtherMode_L},
    {&G_SETOTHERMODE_H, 0xBA, F3D_SetOtherMode_H},
    {&G_TEXTURE, 0xBB, F3D_Texture},
    {&G_MOVEWORD, 0xBC, F3D_MoveWord},
    {&G_POPMTX, 0xBD, F3D_PopMtx},
    {&G_CULLDL, 0xBE, F3DEX_CullDL},
    {&G_TRI1, 0xBF, F3DEX_Tri1},
};
const size_t F3DEX_CommandCount = sizeof(F3DEX_Commands) / sizeof(F3DEX_Commands[0]);

void F3DEX_Init()
{
    // The F3D flag set stays, because F3D_Mtx and the geometry-mode handlers are reused; only the
    // display-list depth grows to 18.
    GBI_BeginInit(false, 18);
    GBI_Install(F3DEX_Commands, F3DEX_CommandCount);
}
