// The command-table framework of the display-list decoders and the F3D decoder, whose handlers
// most other families reuse.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "GBI.h"
#include "Types.h"

// Command numbers: each family's initialisation stores the opcode under which it carries the
// command (0xFFFFFFFF for the triangle numbers of a family without them, see GBI.h).
extern u32 G_SPNOOP, G_MTX, G_RESERVED0, G_MOVEMEM, G_VTX, G_RESERVED1, G_DL, G_RESERVED2,
    G_RESERVED3;
extern u32 G_SPRITE2D_BASE, G_RDPHALF_CONT, G_CLEARGEOMETRYMODE, G_SETGEOMETRYMODE, G_ENDDL;
extern u32 G_SETOTHERMODE_L, G_SETOTHERMODE_H, G_TEXTURE, G_MOVEWORD, G_POPMTX, G_CULLDL;
extern u32 G_LOAD_UCODE, G_BRANCH_Z, G_MODIFYVTX, G_LINE3D, G_SPECIAL_1, G_SPECIAL_2, G_SPECIAL_3;
extern u32 G_DMA_IO, G_GEOMETRYMODE, G_SELECT_DL, G_MV_VIEWPORT;

// One row of a family's command table: the command-number global to set (or null) and the
// opcode with its handler.
struct GBICommand
{
    u32 *number;
    u32 opcode;
    GBIFunc handler;
};

// Stores every row's number and installs its handler at its opcode.
void GBI_Install(const GBICommand *rows, size_t count);
template <size_t N>
void GBI_Install(const GBICommand (&rows)[N])
{
    GBI_Install(rows, N);
}

// Installs only the rows whose opcode is in the list.
void GBI_InstallOpcodes(const GBICommand *rows, size_t count, std::initializer_list<u32> opcodes);

// The two flag sets of the matrix parameter and the geometry mode.
void GBI_SetF3DFlags();
void GBI_SetF3DEX2Flags();

// The family's common start: setup functions, flag set and call-stack depth.
void GBI_BeginInit(bool f3dex2Flags, u32 stackSize);

// A segmented address as an RDRAM offset.
u32 GBI_Resolve(u32 segmented);

// A float truncated toward zero into s32, saturating at the ends of the range; NaN gives 0.
s32 GBI_Trunc(f64 v);

extern const GBICommand F3D_Commands[];
extern const size_t F3D_CommandCount;

void F3D_SPNoOp(u32 w0, u32 w1);
void F3D_Mtx(u32 w0, u32 w1);
void F3D_Reserved0(u32 w0, u32 w1);
void F3D_MoveMem(u32 w0, u32 w1);
void F3D_Vtx(u32 w0, u32 w1);
void F3D_Reserved1(u32 w0, u32 w1);
void F3D_DList(u32 w0, u32 w1);
void F3D_Reserved2(u32 w0, u32 w1);
void F3D_Reserved3(u32 w0, u32 w1);
void F3D_Sprite2D_Base(u32 w0, u32 w1);
void F3D_RDPHalf_Cont(u32 w0, u32 w1);
void F3D_RDPHalf_2(u32 w0, u32 w1);
void F3D_RDPHalf_1(u32 w0, u32 w1);
void F3D_Quad(u32 w0, u32 w1);
void F3D_ClearGeometryMode(u32 w0, u32 w1);
void F3D_SetGeometryMode(u32 w0, u32 w1);
void F3D_EndDL(u32 w0, u32 w1);
void F3D_SetOtherMode_L(u32 w0, u32 w1);
void F3D_SetOtherMode_H(u32 w0, u32 w1);
void F3D_Texture(u32 w0, u32 w1);
void F3D_MoveWord(u32 w0, u32 w1);
void F3D_PopMtx(u32 w0, u32 w1);
void F3D_CullDL(u32 w0, u32 w1);
void F3D_Tri1(u32 w0, u32 w1);
void F3D_TriX(u32 w0, u32 w1);

void F3D_Init();
