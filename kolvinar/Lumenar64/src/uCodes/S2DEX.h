// The S2DEX and S2DEX2 2D sprite decoders: object records, texture-load descriptors, the object
// matrix and scalable backgrounds.
#pragma once

#include "F3D.h"
#include "Types.h"

// The object matrix of the S2DEX microcodes (a uObjMtx in host form).
struct S2DEXObjMtx
{
    s32 A, B, C, D;
    s16 X, Y;
    u16 BaseScaleX, BaseScaleY;
};
extern S2DEXObjMtx objMtx;

// The S2DEX revision: 0 = 1.03, 1 = 1.05, 2 = 1.07.
extern u32 gs_s2dexversion;

// A background record (uObjBg and uObjScaleBg share the first 28 bytes).
struct S2DEXBg
{
    u16 imageX, imageW;
    s16 frameX;
    u16 frameW, imageY, imageH;
    s16 frameY;
    u16 frameH;
    u32 imagePtr;
    u16 imageLoad;
    u8 imageFmt, imageSiz;
    u16 imagePal, imageFlip;
    // uObjBg
    u16 tmemW, tmemH, tmemLoadSH, tmemLoadTH, tmemSizeW, tmemSize;
    // uObjScaleBg (the same bytes)
    u16 scaleW, scaleH;
    s32 imageYorig;
};
// Reads the 40-byte record at an RDRAM address; false when it does not lie in RDRAM.
bool S2DEX_ReadBg(u32 address, S2DEXBg &bg);

extern u32 G_BG_1CYC, G_BG_COPY, G_OBJ_RECTANGLE, G_OBJ_SPRITE, G_OBJ_MOVEMEM, G_OBJ_RENDERMODE;
extern u32 G_OBJ_RECTANGLE_R, G_OBJ_LOADTXTR, G_OBJ_LDTX_SPRITE, G_OBJ_LDTX_RECT, G_OBJ_LDTX_RECT_R;
extern u32 G_RDPHALF_0;

void S2DEX_BG_1Cyc(u32 w0, u32 w1);
void S2DEX_BG_Copy(u32 w0, u32 w1);
void S2DEX_Obj_Rectangle(u32 w0, u32 w1);
void S2DEX_Obj_Sprite(u32 w0, u32 w1);
void S2DEX_Obj_MoveMem(u32 w0, u32 w1);
void S2DEX_Select_DL(u32 w0, u32 w1);
void S2DEX_Obj_RenderMode(u32 w0, u32 w1);
void S2DEX_Obj_Rectangle_R(u32 w0, u32 w1);
void S2DEX_MoveWord(u32 w0, u32 w1);
void S2DEX2_MoveWord(u32 w0, u32 w1);
void S2DEX_Obj_LoadTxtr(u32 w0, u32 w1);
void S2DEX_Obj_LdTx_Sprite(u32 w0, u32 w1);
void S2DEX_Obj_LdTx_Rect(u32 w0, u32 w1);
void S2DEX_Obj_LdTx_Rect_R(u32 w0, u32 w1);
void S2DEX_RDPHalf_0(u32 w0, u32 w1);

void resetObjMtx();

// The microcode's own background routines: the background cut into strips of RDP commands.
void S2DEX_BgRectCopyStripped(const S2DEXBg &bg);
void S2DEX_BgRect1CycStripped(const S2DEXBg &bg);

void S2DEX_Init();
void S2DEX_1_03_Init();
void S2DEX_1_05_Init();
void S2DEX_1_07_Init();
void S2DEX2_Init();
