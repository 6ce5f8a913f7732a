// The F5Rogue decoder (handlers named F3DSWRS_): chained display-list blocks, inline-data
// commands, triangles from RDRAM colour and texture tables, generated sprites and height-field
// patches.
#pragma once

#include "F3D.h"
#include "Types.h"
#include "gSP.h"

// RDRAM addresses of the last perspective matrix and viewport the rectangle generator reads.
extern u32 F3DSWRS_PerspMatrixAddress;
extern u32 F3DSWRS_ViewportAddress;

// Texture coordinates scaled by the fraction and integer multipliers of gSP.textureCoordScale.
void F3DSWRS_ScaleST(s16 s, s16 t, s16 &S, s16 &T);
// A vertex colour from an RGBA word (red in bits 24-31).
void F3DSWRS_SetColor(SPVertex &v, u32 c);

void F3DSWRS_Mtx(u32 w0, u32 w1);
void F3DSWRS_VertexColor(u32 w0, u32 w1);
void F3DSWRS_MoveMem(u32 w0, u32 w1);
void F3DSWRS_Vtx(u32 w0, u32 w1);
void F3DSWRS_TriGen(u32 w0, u32 w1);
void F3DSWRS_DList(u32 w0, u32 w1);
void F3DSWRS_BranchDList(u32 w0, u32 w1);
void F3DSWRS_JumpSWDL(u32 w0, u32 w1);
void F3DSWRS_EndDisplayList(u32 w0, u32 w1);
void F3DSWRS_MoveWord(u32 w0, u32 w1);
void F3DSWRS_SetOtherMode_L_EX(u32 w0, u32 w1);
void F3DSWRS_SetOtherMode_H_EX(u32 w0, u32 w1);
void F3DSWRS_Tri(u32 w0, u32 w1);
void F3DSWRS_TexrectGen(u32 w0, u32 w1);

void F5Rogue_Init();
