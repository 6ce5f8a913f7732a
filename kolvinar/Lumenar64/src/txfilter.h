// The texture enhancer's entry points. No enhancer is part of this library: every call reports
// that there is none.
#pragma once

#include <cstdint>

struct VAZTexInfo
{
    unsigned char* data;
    int width;
    int height;
    uint32_t format;
    uint16_t texture_format;
    uint16_t pixel_type;
    unsigned char is_hires_tex;
};

typedef void (*dispInfoFuncExt)(const wchar_t* format, ...);

bool osal_is_absolute_path(const wchar_t* path);
uint64_t txfilter_checksum(const uint8_t* src, int width, int height, int size, int rowStride, const uint8_t* palette);
bool txfilter_dmptx(uint8_t* src, int width, int height, int rowStridePixel, uint16_t gfmt, uint16_t n64fmt,
                    uint64_t r_crc64);
bool txfilter_dumpcache();
bool txfilter_filter(uint8_t* src, int srcwidth, int srcheight, uint16_t srcformat, uint64_t g64crc,
                     VAZTexInfo* info);
bool txfilter_hirestex(uint64_t g64crc, uint64_t r_crc64, uint16_t* palette, VAZTexInfo* info);
int txfilter_init(int maxwidth, int maxheight, int maxbpp, int options, int cachesize, const wchar_t* txCachePath,
                  const wchar_t* txDumpPath, const wchar_t* texPackPath, const wchar_t* ident,
                  dispInfoFuncExt callback);
bool txfilter_reloadhirestex();
void txfilter_shutdown();
