// The video interface as the renderer reads it: output size, interlacing, the shown origin.
#pragma once

#include "Types.h"

struct VIInfo
{
    u32 width, widthPrev, height, real_height;
    f32 rwidth, rheight;
    u32 lastOrigin = 0xFFFFFFFFu;
    bool interlaced;
    bool PAL;
};

extern VIInfo VI;

// The record as before the first VI: a game opened after another does not start with its sizes.
void VI_Reset();
void VI_UpdateSize();
void VI_UpdateScreen();
u16 VI_GetMaxBufferHeight(u16 width);
