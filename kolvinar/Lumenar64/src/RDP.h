// The RDP command-list interpreter and the RDP commands of the display-list table.
#pragma once

#include "Types.h"

#define MAXCMD 0x100000
// The array below takes 0x100000 + 64 = 0x100040 words, a little over 4 MB. An RDPInfo therefore
// belongs in static storage, as the shared RDP does, and would overrun a usual thread stack as a
// local.
#define RDP_SPARE_WORDS 64

struct RDPInfo
{
    u32 w0, w1, w2, w3;
    u32 cmd_ptr;
    u32 cmd_cur;
    u32 cmd_data[MAXCMD + RDP_SPARE_WORDS];
};

extern RDPInfo RDP;

void RDP_Init();
void RDP_ProcessRDPList();
void RDP_Half_1(u32 w1);
void RDP_RepeatLastLoadBlock();

// From here to RDP_SetFogColor the signature is the one RSP.cpp uses when it calls
// GBI.cmd[cmd](w0, w1): the two words of one 8-byte command, unparsed. A function with other
// parameters would no longer fit that table.
void RDP_NoOp(u32 w0, u32 w1);
void RDP_Unknown(u32 w0, u32 w1);
void RDP_TexRect(u32 w0, u32 w1);
void RDP_TexRectFlip(u32 w0, u32 w1);
void RDP_SetCImg(u32 w0, u32 w1);
void RDP_SetTImg(u32 w0, u32 w1);
void RDP_SetZImg(u32 w0, u32 w1);
void RDP_SetCombine(u32 w0, u32 w1);
void RDP_SetFillColor(u32 w0, u32 w1);
void RDP_FillRect(u32 w0, u32 w1);
void RDP_SetTile(u32 w0, u32 w1);
void RDP_LoadTile(u32 w0, u32 w1);
void RDP_LoadBlock(u32 w0, u32 w1);
void RDP_SetTileSize(u32 w0, u32 w1);
void RDP_LoadTLUT(u32 w0, u32 w1);
void RDP_SetOtherMode(u32 w0, u32 w1);
void RDP_SetPrimDepth(u32 w0, u32 w1);
void RDP_SetScissor(u32 w0, u32 w1);
void RDP_SetConvert(u32 w0, u32 w1);
void RDP_SetKeyR(u32 w0, u32 w1);
void RDP_SetKeyGB(u32 w0, u32 w1);
void RDP_FullSync(u32 w0, u32 w1);
void RDP_SetEnvColor(u32 w0, u32 w1);
void RDP_SetPrimColor(u32 w0, u32 w1);
void RDP_SetBlendColor(u32 w0, u32 w1);
void RDP_SetFogColor(u32 w0, u32 w1);

// Byte-order copies used by texture loads (see the memory conventions in GuestMemory.h).
void UnswapCopyWrap(const u8 *src, u32 srcIdx, u8 *dest, u32 destIdx, u32 destMask, u32 numBytes);
void DWordInterleaveWrap(u32 *src, u32 srcIdx, u32 srcMask, u32 numQWords);
