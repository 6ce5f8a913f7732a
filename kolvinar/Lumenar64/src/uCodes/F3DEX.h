// The F3DEX decoder and the handlers that F3DEX and F3DEX2 share.
#pragma once

#include <cstddef>

#include "F3D.h"

extern const GBICommand F3DEX_Commands[];
extern const size_t F3DEX_CommandCount;

void F3DEX_Vtx(u32 w0, u32 w1);
void F3DEX_Tri1(u32 w0, u32 w1);
void F3DEX_Quad(u32 w0, u32 w1);
void F3DEX_ModifyVtx(u32 w0, u32 w1);
void F3DEX_CullDL(u32 w0, u32 w1);
void F3DEX_Branch_Z(u32 w0, u32 w1);
void F3DEX_Tri2(u32 w0, u32 w1);
void F3DEX_Load_uCode(u32 w0, u32 w1);

void F3DEX_Init();
