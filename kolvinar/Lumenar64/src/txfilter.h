// The texture enhancer's entry points. The renderer drives the enhancer only through them, on
// its own thread; see LumenarHQ/TxFilter.h for what each does.
#pragma once

#include <cstdint>
#include <wchar.h>

#include "osal/osal_files.h"

// One texture as the enhancer hands it out: height rows of width pixels, no row padding; data
// stays valid until the next call into the enhancer.
struct LHQTexInfo
{
    unsigned char *data;
    int width;
    int height;
    uint32_t format;
    uint16_t texture_format;
    uint16_t pixel_type;
    unsigned char is_hires_tex;
};
typedef LHQTexInfo VAZTexInfo;

// Progress and failure lines, with a wide printf-style format.
typedef void (*dispInfoFuncExt)(const wchar_t *format, ...);

extern "C"
{

    // Creates the one enhancer; 0 when one exists already, a directory is missing, or it cannot be
    // built.
    int txfilter_init(int maxwidth, int maxheight, int maxbpp, int options, int cachesize,
                      const wchar_t *txCachePath, const wchar_t *txDumpPath,
                      const wchar_t *texPackPath, const wchar_t *ident, dispInfoFuncExt callback);
    void txfilter_shutdown();
    bool txfilter_filter(uint8_t *src, int srcwidth, int srcheight, uint16_t srcformat,
                         uint64_t g64crc, LHQTexInfo *info);
    bool txfilter_hirestex(uint64_t g64crc, uint64_t r_crc64, uint16_t *palette, LHQTexInfo *info);
    // size is the N64 texel size code; the renderer may pass (N64 format << 8) | size.
    uint64_t txfilter_checksum(const uint8_t *src, int width, int height, int size, int rowStride,
                               const uint8_t *palette);
    bool txfilter_dmptx(uint8_t *src, int width, int height, int rowStridePixel, uint16_t gfmt,
                        uint16_t n64fmt, uint64_t r_crc64);
    bool txfilter_reloadhirestex();
    // For a pack read in steps (option 0x08000000 at init): reads up to maxFiles more of its
    // files; 1 while files remain. *read and *total count the pack's files.
    int txfilter_load_step(int maxFiles, int *read, int *total);
    // Saves both caches where their options ask for it; false when there is no enhancer.
    bool txfilter_dumpcache();

} // extern "C"
