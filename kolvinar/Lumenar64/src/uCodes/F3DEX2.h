// The F3DEX2 decoder, whose handlers the F3DEX2 variants, L3DEX2 and S2DEX2 reuse.
#pragma once

#include <cstddef>

#include "F3DEX.h"

extern const GBICommand F3DEX2_Commands[];
extern const size_t F3DEX2_CommandCount;

void F3DEX2_Vtx(u32 w0, u32 w1);
void F3DEX2_Tri1(u32 w0, u32 w1);
void F3DEX2_Quad(u32 w0, u32 w1);
void F3DEX2_Line3D(u32 w0, u32 w1);
void F3DEX2_Special_1(u32 w0, u32 w1);
void F3DEX2_Special_2(u32 w0, u32 w1);
void F3DEX2_Special_3(u32 w0, u32 w1);
void F3DEX2_DMAIO(u32 w0, u32 w1);
void F3DEX2_Texture(u32 w0, u32 w1);
void F3DEX2_PopMtx(u32 w0, u32 w1);
void F3DEX2_GeometryMode(u32 w0, u32 w1);
void F3DEX2_Mtx(u32 w0, u32 w1);
void F3DEX2_MoveWord(u32 w0, u32 w1);
void F3DEX2_MoveMem(u32 w0, u32 w1);
void F3DEX2_SetOtherMode_L(u32 w0, u32 w1);
void F3DEX2_SetOtherMode_H(u32 w0, u32 w1);

// The F3DEX2 start of every family built on it: setup, flags, stack depth and the table.
void F3DEX2_InstallTable();

void F3DEX2_Init();
