// Texture image files: PNG and uncompressed BMP files read into the enhancer's texels, 32-bit
// images written as PNG files, and the header of a DDS file.
#pragma once

#include <cstdio>

#include <png.h>

#include "TxInternal.h"

#pragma pack(push, 1)
struct tagBITMAPFILEHEADER
{
    uint16 bfType;
    uint32 bfSize;
    uint16 bfReserved1;
    uint16 bfReserved2;
    uint32 bfOffBits;
};

struct tagBITMAPINFOHEADER
{
    uint32 biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16 biPlanes;
    uint16 biBitCount;
    uint32 biCompression;
    uint32 biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32 biClrUsed;
    uint32 biClrImportant;
};

struct tagDDSPIXELFORMAT
{
    uint32 dwSize;
    uint32 dwFlags;
    uint32 dwFourCC;
    uint32 dwRGBBitCount;
    uint32 dwRBitMask;
    uint32 dwGBitMask;
    uint32 dwBBitMask;
    uint32 dwRGBAlphaBitMask;
};

struct tagDDSFILEHEADER
{
    uint32 dwMagic;
    uint32 dwSize;
    uint32 dwFlags;
    uint32 dwHeight;
    uint32 dwWidth;
    uint32 dwLinearSize;
    uint32 dwDepth;
    uint32 dwMipMapCount;
    uint32 dwReserved1[11];
    tagDDSPIXELFORMAT ddpf;
    uint32 dwCaps1;
    uint32 dwCaps2;
};
#pragma pack(pop)

class TxImage
{
public:
    // The largest side and the most bytes of an image the readers accept.
    static constexpr int kMaxSide = 16384;
    static constexpr int64_t kMaxBytes = int64_t(1) << 28;

    // The image (malloc'd, the caller frees it) or null; on null *width = *height = 0 and
    // *format = NOCOLOR. readPNG always gives RGBA8; readBMP gives RGBA8 for 24- and 32-bit
    // files and COLOR_INDEX8 for 4- and 8-bit files (their rows padded as stored).
    uint8 *readPNG(FILE *fp, int *width, int *height, ColorFormat *format);
    uint8 *readBMP(FILE *fp, int *width, int *height, ColorFormat *format);
    // Writes width x height RGBA8 texels, rows rowStride bytes apart; 0 on any failure.
    boolean writePNG(uint8 *src, FILE *fp, int width, int height, int rowStride,
                     ColorFormat format);

private:
    boolean getPNGInfo(FILE *fp, png_structp *png_ptr, png_infop *info_ptr);
    boolean getBMPInfo(FILE *fp, tagBITMAPFILEHEADER *bmp_fhdr, tagBITMAPINFOHEADER *bmp_ihdr);
    boolean getDDSInfo(FILE *fp, tagDDSFILEHEADER *dds_fhdr);
};
