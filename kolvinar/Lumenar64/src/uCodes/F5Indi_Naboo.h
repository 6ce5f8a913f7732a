// The F5Indi_Naboo decoder of two games from one developer: parameters kept in DMEM, chained
// display-list blocks, software-transformed vertices, DMEM lighting, packed triangles and the
// microcode's geometry generators.
#pragma once

#include "F3D.h"
#include "Types.h"
#include "gSP.h"

// DMEM of the microcode in its own (big-endian) addressing, through the checked accessors.
u32 F5_Word(u32 offset);
u16 F5_Half(u32 offset);
u8 F5_Byte(u32 offset);
s16 F5_S16(u32 offset);
s8 F5_S8(u32 offset);
void F5_SetWord(u32 offset, u32 v);
void F5_SetHalf(u32 offset, u16 v);
void F5_SetByte(u32 offset, u8 v);
// DMEM as the host holds it: byte, halfword (also at an odd offset, low byte first) and word
// at a host byte offset.
u8 F5_HostByte(u32 offset);
u16 F5_HostHalf(u32 offset);
u32 F5_HostWord(u32 offset);
void F5_SetHostByte(u32 offset, u8 v);
void F5_SetHostHalf(u32 offset, u16 v);
void F5_SetHostWord(u32 offset, u32 v);

// Copies bytes from RDRAM into DMEM as the RSP's DMA does; bytes that would pass the end of DMEM
// or of RDRAM are dropped.
void F5_CopyToDMEM(u32 address, u32 dmemOffset, u32 length);
void F5_CopyToRDRAM(u32 dmemOffset, u32 address, u32 length);

// The wall clock in seconds, replaceable for tests; replacing it also restarts the particle
// clock of the generators.
using F5ClockFunc = u32 (*)();
void F5INDI_SetClock(F5ClockFunc clock);
u32 F5INDI_Now();

struct IndiData
{
    s32 mtx_st_adjust[16];
    f32 mtx_vtx_gen[4][4];
};
IndiData &getIndiData();

struct NabooData
{
    u16 AA;
    s16 BB;
    s16 EE;
    s16 HH;
    u8 DD;
    u8 CC;
    u8 TT;
    u8 pad;
};
NabooData &getNabooData();

// A microcode vertex address (40-byte records from DMEM 0x600) as a vertex index; false when it
// names no vertex of the buffer.
bool F5_VertexIndex(u32 address, u32 &index);

// Runs the pending sub-display list named by DMEM word 0x58C, if any.
void F5INDI_RunSubDL();
// Runs one display-list command from within the decoder, at a bounded nesting depth.
void F5INDI_Dispatch(u32 w0, u32 w1);

void F5INDI_MoveMem(u32 w0, u32 w1);
void F5INDI_Tri(u32 w0, u32 w1);
bool F5INDI_AddVertices(const u32 vert[3]);
void F5INDI_GeometryGen(u32 w0, u32 w1);
void F5NABOO_TexturedPolygons(u32 w0, u32 w1);
void F5Naboo_DrawPolygons();

// Terrain generators of the second game.
void F5Naboo_CopyData00(u32 w0, u32 w1);
void F5Naboo_CopyDataFF(u32 w0, u32 w1);
void F5Naboo_GenVertices0C(u32 w0, u32 w1);
void F5Naboo_GenVertices09(u32 w0, u32 w1);
void F5Naboo_TexrectGen(u32 w0, u32 w1);

// Reads SWVertex records of DMEM (8 bytes: x, y, z, flag); at most MICROCODE_VERTICES, the
// number read is the result.
u32 F5_ReadSWVertices(u32 dmemOffset, u32 count, SWVertex *out);
// The position offsets X0, Y0, Z0 at DMEM 0x128 added to each vertex (16-bit wrap-around).
void F5_AddPositionOffsets(SWVertex *v, u32 count);

void F5Indi_Naboo_Init();
