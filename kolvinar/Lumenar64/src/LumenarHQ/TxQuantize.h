// Conversions between the enhancer's 32-bit texels and its three 16-bit forms, plain or with
// error diffusion, and the palette lookup of colour-indexed images.
#pragma once

#include "TxInternal.h"

class TxQuantize
{
public:
    TxQuantize();
    ~TxQuantize() = default;

    // 1 when the pair of formats has a conversion and it was done; 0 (dest untouched) when it
    // has none, RGBA8 to RGBA8 included, or when the working rows of the error diffusion cannot
    // be allocated.
    boolean quantize(uint8 *src, uint8 *dest, int width, int height, ColorFormat srcformat,
                     ColorFormat destformat, boolean fastQuantizer);
    // Each index byte of src selects a 16-bit palette entry, stored rotated right by one bit.
    void P8_16BPP(uint32 *src, uint32 *dest, int width, int height, uint32 *palette);

private:
    void ARGB1555_ARGB8888(uint32 *src, uint32 *dest, int width, int height);
    void ARGB4444_ARGB8888(uint32 *src, uint32 *dest, int width, int height);
    void RGB565_ARGB8888(uint32 *src, uint32 *dest, int width, int height);
    void ARGB8888_ARGB1555(uint32 *src, uint32 *dest, int width, int height);
    void ARGB8888_ARGB4444(uint32 *src, uint32 *dest, int width, int height);
    void ARGB8888_RGB565(uint32 *src, uint32 *dest, int width, int height);
    bool ARGB8888_ARGB1555_ErrD(uint32 *src, uint32 *dest, int width, int height);
    bool ARGB8888_ARGB4444_ErrD(uint32 *src, uint32 *dest, int width, int height);
    bool ARGB8888_RGB565_ErrD(uint32 *src, uint32 *dest, int width, int height);

    int _numcore;
};
