// The filter dispatcher and the upscaling kernels it calls.
#pragma once

#include <cstdint>

#include "TxInternal.h"

// Filters src (srcwidth x srcheight 32-bit texels) into dest by the bits 0x000000FF,
// 0x00000F00 and 0x00001000 of an options word; see TextureFilters.cpp for what it does not
// do yet.
void filter_8888(uint32* src, uint32 srcwidth, uint32 srcheight, uint32* dest, uint32 filter, uint32 threadId);
// True when every pass those bits ask for is built.
bool filter_8888_builds(uint32 filter);

// hq4x: every source texel becomes a 4x4 block. SrcPPL is the source row length in texels, BpL
// the destination row length in bytes.
void hq4x_8888(unsigned char* pIn, unsigned char* pOut, int Xres, int Yres, int SrcPPL, int BpL);
