// The ZSort decoder: vertices transformed and lit into DMEM, DMEM-RDRAM transfers and
// depth-sorted lists of screen-space objects, each preceded by its RDP commands.
#pragma once

#include "F3D.h"
#include "Types.h"

struct ZSORTRDP
{
    f32 view_scale[2];
    f32 view_trans[2];
};
extern ZSORTRDP zSortRdp;

// Upper bounds on the game's object lists and embedded RDP lists.
constexpr u32 kZSortMaxNodes = 1u << 16;
constexpr u32 kZSortMaxRdpCommands = 1u << 16;

// 0x7FFFFFFF / w, or 0x7FFFFFFF for 0.
s32 Calc_invw(s32 w);

// Bytes copied between DMEM (offsets wrap at 4 KiB) and RDRAM (cut at its end), in N64 order.
void ZSort_DMEMToRDRAM(u32 dmemOffset, u32 address, u32 length);
void ZSort_RDRAMToDMEM(u32 address, u32 dmemOffset, u32 length);

void ZSort_RDPCMD(u32 w0, u32 w1);
void ZSort_Obj(u32 w0, u32 w1);
void ZSort_MoveMem(u32 w0, u32 w1);
void ZSort_MTXCAT(u32 w0, u32 w1);
void ZSort_MultMPMTX(u32 w0, u32 w1);
void ZSort_XFMLight(u32 w0, u32 w1);
void ZSort_Lighting(u32 w0, u32 w1);
void SZort_SetScissor(u32 w0, u32 w1);

void ZSort_Init();
