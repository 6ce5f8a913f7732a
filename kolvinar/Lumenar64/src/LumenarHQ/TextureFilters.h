// The filter dispatcher and the scalers and filters it calls. Every routine works on
// caller-owned buffers of 32-bit texels (bytes 0-2 colour, byte 3 alpha) and keeps no state.
#pragma once

#include <cstdint>

#include "TxInternal.h"

// Filters src (srcwidth x srcheight 32-bit texels) into dest by the bits 0x000000FF (filter),
// 0x00000F00 (scaler) and 0x00001000 (deposterize first) of an options word. A scaler ends the
// call; dest is sized for the step asked for. threadId picks the scratch buffers of the
// deposterize pass.
void filter_8888(uint32 *src, uint32 srcwidth, uint32 srcheight, uint32 *dest, uint32 filter,
                 uint32 threadId);
// True when the dispatcher does something for every field of filter: scalers 0x000 to 0xC00,
// filters 0, 1-4, 0x10 and 0x20.
bool filter_8888_builds(uint32 filter);

// Same-size filters: filter is the options word's bits 4-7 (0x10, 0x20) for sharpening and
// bits 0-3 (1 to 4) for smoothing.
void SharpFilter_8888(uint32 *src, uint32 srcwidth, uint32 srcheight, uint32 *dest, uint32 filter);
void SmoothFilter_8888(uint32 *src, uint32 srcwidth, uint32 srcheight, uint32 *dest, uint32 filter);
// Deposterize passes over rows rows from row 0, each writing a whole image to out.
void deposterizeH(const uint32 *data, uint32 *out, int w, int rows);
void deposterizeV(const uint32 *data, uint32 *out, int w, int h, int rows);

// 2x scalers: pitches in bytes, every source texel becomes a 2x2 block.
void Texture2x_32(uint8 *srcPtr, uint32 srcPitch, uint8 *dstPtr, uint32 dstPitch, int width,
                  int height);
// pitch is the source row length in texels; the destination row is 2 x pitch texels.
void Super2xSaI_8888(uint32 *srcPtr, uint32 *destPtr, uint32 width, uint32 height, uint32 pitch);
void hq2x_32(uint8 *srcPtr, uint32 srcPitch, uint8 *dstPtr, uint32 dstPitch, int width, int height);
void hq2xS_32(uint8 *srcPtr, uint32 srcPitch, uint8 *dstPtr, uint32 dstPitch, int width,
              int height);
void lq2x_32(uint8 *srcPtr, uint32 srcPitch, uint8 *dstPtr, uint32 dstPitch, int width, int height);
void lq2xS_32(uint8 *srcPtr, uint32 srcPitch, uint8 *dstPtr, uint32 dstPitch, int width,
              int height);

// The colour test and blends of hq2x: the test answers 1 for different colours; a blend
// weighs each byte alike, alpha included, and truncates.
uint32 hq2x_interp_32_diff(uint32 p1, uint32 p2);
uint32 hq2x_interp_32_31(uint32 p1, uint32 p2);
uint32 hq2x_interp_32_211(uint32 p1, uint32 p2, uint32 p3);
uint32 hq2x_interp_32_611(uint32 p1, uint32 p2, uint32 p3);
uint32 hq2x_interp_32_1411(uint32 p1, uint32 p2, uint32 p3);
uint32 hq2x_interp_32_332(uint32 p1, uint32 p2, uint32 p3);
uint32 hq2x_interp_32_521(uint32 p1, uint32 p2, uint32 p3);

// hq4x: every source texel becomes a 4x4 block. SrcPPL is the source row length in texels, BpL
// the destination row length in bytes.
void hq4x_8888(unsigned char *pIn, unsigned char *pOut, int Xres, int Yres, int SrcPPL, int BpL);
